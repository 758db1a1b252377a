#pragma once

#include <QObject>

// Requests from outside the application (desktop actions, a second start with
// --start-recording / --open-library) waiting for the home window, which lowers
// each flag as it carries the request out. Raising a raised flag changes nothing,
// so two requests before the window reacts count as one. Main thread only.
class AppActionRouter final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool startRecordingRequested READ startRecordingRequested WRITE
                   setStartRecordingRequested NOTIFY startRecordingRequestedChanged)
    Q_PROPERTY(bool openLibraryRequested READ openLibraryRequested WRITE setOpenLibraryRequested
                   NOTIFY openLibraryRequestedChanged)
public:
    // The one instance of the process, made at first use.
    static AppActionRouter& shared();

    explicit AppActionRouter(QObject* parent = nullptr) : QObject(parent) {}

    bool startRecordingRequested() const { return m_startRecordingRequested; }
    bool openLibraryRequested() const { return m_openLibraryRequested; }
    void setStartRecordingRequested(bool requested);
    void setOpenLibraryRequested(bool requested);

Q_SIGNALS:
    void startRecordingRequestedChanged(bool requested);
    void openLibraryRequestedChanged(bool requested);

private:
    bool m_startRecordingRequested = false;
    bool m_openLibraryRequested = false;
};
