#include "support/IcecastServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool isRoot()
{
    return ::geteuid() == 0;
}

} // namespace

IcecastServer::IcecastServer()
    : m_port(freePort())
{
}

IcecastServer::~IcecastServer()
{
    kill();
}

bool IcecastServer::writeConfig()
{
    const QString logs = m_dir.filePath(QStringLiteral("log"));
    ::mkdir(QFile::encodeName(logs).constData(), 0755);
    QByteArray security = "<security><chroot>0</chroot></security>";
    if (isRoot()) {
        // icecast2 refuses to run as root; it drops to its own user, which must be able
        // to write the logs.
        // The test's temporary folder is private; icecast2 must reach its logs through it.
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0755);
        const passwd* user = ::getpwnam("icecast2");
        const group* grp = ::getgrnam("icecast");
        if (!user || !grp
            || ::chown(QFile::encodeName(logs).constData(), user->pw_uid, grp->gr_gid) != 0)
            return false;
        security = "<security><chroot>0</chroot><changeowner><user>icecast2</user>"
                   "<group>icecast</group></changeowner></security>";
    }
    const QByteArray config
        = "<icecast><location>test</location><admin>test@localhost</admin><hostname>127.0.0.1</"
          "hostname>"
          "<limits><clients>20</clients><sources>4</sources>"
          "<queue-size>1048576</queue-size><client-timeout>30</client-timeout>"
          "<header-timeout>15</header-timeout><source-timeout>10</source-timeout>"
          "<burst-on-connect>0</burst-on-connect><burst-size>0</burst-size></limits>"
          "<authentication><source-password>"
        + sourcePassword().toUtf8()
        + "</source-password><admin-user>admin</admin-user>"
          "<admin-password>admin-unused</admin-password></authentication>"
          "<listen-socket><port>"
        + QByteArray::number(m_port)
        + "</port><bind-address>127.0.0.1</bind-address></listen-socket>"
          "<mount type=\"normal\"><mount-name>"
        + mount().toUtf8() + "</mount-name><username>" + user().toUtf8() + "</username><password>"
        + password().toUtf8()
        + "</password></mount>"
          "<fileserve>1</fileserve><paths><basedir>/usr/share/icecast2</basedir><logdir>"
        + QFile::encodeName(logs)
        + "</logdir><webroot>/usr/share/icecast2/web</webroot>"
          "<adminroot>/usr/share/icecast2/admin</adminroot></paths>"
          "<logging><accesslog>access.log</accesslog><errorlog>error.log</errorlog>"
          "<loglevel>3</loglevel></logging>"
        + security + "</icecast>";
    QFile file(m_dir.filePath(QStringLiteral("icecast.xml")));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    return file.write(config) == config.size();
}

bool IcecastServer::start()
{
    kill();
    if (!m_dir.isValid() || !writeConfig())
        return false;
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->start(QStringLiteral("icecast2"),
        { QStringLiteral("-c"), m_dir.filePath(QStringLiteral("icecast.xml")) });
    if (!m_process->waitForStarted(10000))
        return false;
    // Ready once it accepts connections.
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process->state() != QProcess::Running)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    return false;
}

void IcecastServer::kill()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        resume();
        m_process->kill();
        m_process->waitForFinished(10000);
    }
    m_process.reset();
}

void IcecastServer::pause()
{
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), SIGSTOP);
}

void IcecastServer::resume()
{
    if (m_process && m_process->processId() > 0)
        ::kill(pid_t(m_process->processId()), SIGCONT);
}

QString IcecastServer::errorLog() const
{
    QFile file(m_dir.filePath(QStringLiteral("log/error.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
