// SPDX-License-Identifier: GPL-3.0-or-later
#include "TestEnv.h"

#include <QDir>
#include <QProcessEnvironment>
#include <unistd.h>

namespace {
QString env(const char *name, const QString &fallback = QString())
{
    // The environment is read again on each call, so a variable set later by the test is seen, and
    // an empty value counts as unset and gives the fallback.
    const QString v = QProcessEnvironment::systemEnvironment().value(QLatin1String(name));
    return v.isEmpty() ? fallback : v;
}
} // namespace

QString TestEnv::sourceDir() { return env("SAFEDESK_SOURCE_DIR"); }
QString TestEnv::buildDir() { return env("SAFEDESK_BUILD_DIR"); }
// Without SAFEDESK_TEST_WORK the system temporary directory is used.
QString TestEnv::workDir() { return env("SAFEDESK_TEST_WORK", QDir::tempPath()); }
// Falls back to USER, and to an empty string when that is unset too.
QString TestEnv::runUser() { return env("SAFEDESK_TEST_RUN_USER", env("USER")); }
QString TestEnv::testUser() { return env("SAFEDESK_TEST_USER", QStringLiteral("safedesk-test")); }
QString TestEnv::secondUser() { return env("SAFEDESK_TEST_USER2", QStringLiteral("safedesk-test2")); }
QString TestEnv::testPassword() { return env("SAFEDESK_TEST_PASSWORD", QStringLiteral("Secret-1")); }
// The effective uid decides, so a set-uid run counts as root.
bool TestEnv::isRoot() { return ::geteuid() == 0; }
