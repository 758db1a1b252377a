#include "app/AppActionRouter.h"

AppActionRouter& AppActionRouter::shared()
{
    static AppActionRouter router;
    return router;
}

void AppActionRouter::setStartRecordingRequested(bool requested)
{
    if (m_startRecordingRequested == requested)
        return;
    m_startRecordingRequested = requested;
    Q_EMIT startRecordingRequestedChanged(requested);
}

void AppActionRouter::setOpenLibraryRequested(bool requested)
{
    if (m_openLibraryRequested == requested)
        return;
    m_openLibraryRequested = requested;
    Q_EMIT openLibraryRequestedChanged(requested);
}
