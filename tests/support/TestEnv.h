// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the harness (tests/harness/run-test) set up for this test.
class TestEnv
{
public:
    static QString sourceDir();   // SAFEDESK_SOURCE_DIR
    static QString buildDir();    // SAFEDESK_BUILD_DIR
    static QString workDir();     // the test's private scratch directory
    static QString runUser();     // login name the test runs as
    static QString testUser();    // the non-root account of USER tests
    static QString secondUser();  // another non-root account, for tests between two
    static QString testPassword();// password pam_matrix holds for runUser()
    static bool isRoot();
    // Exit status a test uses to tell ctest it was skipped.
    static constexpr int SkipCode = 77;
};
