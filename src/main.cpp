// Process entry: the application and its first window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvanta-studio"));
    QApplication::setApplicationDisplayName(QStringLiteral("Orvanta Studio"));
    QApplication::setOrganizationDomain(QStringLiteral("velkmoor.com"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Orvanta Studio"));
    auto* label = new QLabel(QStringLiteral("Orvanta Studio へようこそ"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1000, 700);
    window.show();
    return app.exec();
}
