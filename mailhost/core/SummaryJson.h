#pragma once

// The JSON text of message summaries, as the control interface answers them, written
// straight from the records: a long listing builds no document tree first.

#include "mailhost/core/MessageRecord.h"

#include <QList>

#include <QString>

namespace quorvane::mailhost {

// One summary object: keys sorted, compact, only what JSON requires escaped (in UTF-8,
// the form nlohmann's dump gives).
void appendSummaryJson(QString& out, const MessageRecord& record);
// An array of them.
QString summariesJson(const QList<MessageRecord>& records);

// The same array written a record at a time, so that a long listing holds neither every
// decoded record nor a second copy of its text.
class SummaryListWriter {
public:
    explicit SummaryListWriter(qsizetype expectedRecords);
    void add(const MessageRecord& record);
    QString finish();

private:
    QString m_text;
    qsizetype m_records = 0;
};

} // namespace quorvane::mailhost
