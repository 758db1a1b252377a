#pragma once

#include <QWidget>

class QWebEngineLoadingInfo;

// The program's own message in place of a web page that could not load (offline, no
// server): the web engine's error page is English. Drawn in the window's palette.
// Main thread.
class WebLoadFailureView final : public QWidget
{
    Q_OBJECT
public:
    explicit WebLoadFailureView(QWidget* parent = nullptr);

    // A load that ended without a page. A server's own error page (an HTTP status) is
    // a page, and a load cancelled by the next navigation is no failure.
    static bool isFailure(const QWebEngineLoadingInfo& info);
};
