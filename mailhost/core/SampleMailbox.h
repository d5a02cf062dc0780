#pragma once

#include "mailhost/core/HostConfig.h"

namespace quorvane::mailhost {

// Writes the sample mailbox into folder: two accounts ("Northwind" and "Personal")
// with inbox, sent, archive, junk, trash and drafts folders, threads with replies
// and quotes, newsletters with unsubscribe links, HTML-only and multipart mail,
// non-ASCII subjects and bodies, a dozen sent replies from the work account in one voice
// (enough for style learning); and "mailhost.json", the host configuration naming both
// accounts with their signatures. It is what a new user first sees, so it holds ordinary mail only
// (damaged and hostile files belong to the tests). Existing files are left alone.
bool writeSampleMailbox(const QString& folder, HostConfig* config, QString* error);

// The sample mailbox in the user's data folder, created on first use; returns the
// path of its configuration file (empty on failure).
QString ensureSampleMailbox(const QString& dataDir, QString* error);

} // namespace quorvane::mailhost
