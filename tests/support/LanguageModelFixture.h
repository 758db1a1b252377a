#pragma once

#include "platform/Defaults.h"
#include "platform/LanguageModel.h"
#include "platform/QuiltraError.h"
#include "support/FakeLanguageModelServer.h"
#include "support/Futures.h"

#include <QFuture>
#include <QTemporaryDir>
#include <QTest>

// A fake local model and a LanguageModel probed against it, for the assistants' tests.
struct LanguageModelFixture {
    LanguageModelFixture()
    {
        fake.configure(defaults);
        QTRY_VERIFY(model.isAvailable());
    }

    // The future's result, or the QuiltraError's message in error (default on failure).
    template <typename T> T await(QFuture<T> future, QString* error = nullptr)
    {
        if (!testsupport::waitFor(future, 60000)) {
            if (error)
                *error = QStringLiteral("timed out");
            return {};
        }
        if (const auto failure = testsupport::failureOf<QuiltraError>(future)) {
            if (error)
                *error = failure->message();
            return {};
        }
        return future.result();
    }

    QTemporaryDir dir;
    Defaults defaults { dir.filePath(QStringLiteral("defaults.json")) };
    FakeLanguageModelServer fake;
    LanguageModel model { defaults };
};
