#pragma once

#include <string>

#include "cli/command_line.h"
#include "cli/console.h"
#include "db/result_export.h"

namespace lanque {

// One row in each output format, UTF-8 with its line end. CSV follows RFC 4180: the fields keyword,
// title, body and id, a field with a comma, a double quote or a line break quoted and its quotes
// doubled, CR LF after each record. JSON Lines: one object {"keyword","title","body","id"} a line.
std::string CsvHeader();
std::string CsvRecord(const ResultRow& row);
std::string JsonLine(const ResultRow& row);

// "lanque-collect export": the selected rows to standard output or to the file named, which is
// replaced only once the rows are complete. With --mark-published each table's rows are marked in the
// transaction that reads them, committed once they are flushed; when an export fails half-way the file
// still receives exactly the rows that were marked. Returns kExitDone, or kExitNothing with a note when
// the rows could not be read or written.
int RunExport(const ExportOptions& options, Console& console);

}  // namespace lanque
