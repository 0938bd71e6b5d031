// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "BoxFileItem.h"

#include <QString>

class OpenFileInterface;

// The client side of wardend, the root daemon that knows which files
// programs hold open inside a box. Every call blocks for at most 30 s.

// The process-wide proxy, created on first use and never destroyed.
OpenFileInterface *get_openFileInterface();

// Lists the files held open inside the box directory strBoxPath. Returns 0
// when the daemon answered, whatever it answered, and -1 when it could not
// be asked; list is replaced only by a well-formed answer.
int get_fileOpenList(QString strBoxPath, CBoxFileList &list);

// Has the daemon kill every process holding a file inside the box. Returns 0
// when the daemon answered, -1 when it could not be asked.
int kill_boxOpenFile(QString strBoxPath);
