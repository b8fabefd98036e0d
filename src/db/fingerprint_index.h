#pragma once

#include <string_view>

#include "db/article_store.h"
#include "db/odbc_database.h"

// The near-copy fingerprint tables ("Fingerprint" and "FingerprintBand", schema/fingerprint.sql and
// schema/server_fingerprint.sql) as both stores use them, on a connection the store hands in.
namespace lanque {

// Looks for a recorded near-copy among the bodies sharing a band key with the record (the record's own
// address left out: one recorded under it before is forgotten); when there is none, records it. Unavailable
// when a statement failed (then nothing is recorded).
FingerprintOutcome RecordFingerprintOn(OdbcDatabase& db, const BodyFingerprintRecord& record);
// Takes the address's fingerprint and band keys out.
bool ForgetFingerprintOn(OdbcDatabase& db, std::string_view address);

}  // namespace lanque
