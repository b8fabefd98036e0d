#pragma once

// The schemas of the collector's two database files, and of their tables on a shared database server, as
// UTF-8 SQL text (src/db/schema/*.sql).
namespace lanque {

const char* PageUrlSchemaSql();
const char* SpiderResultSchemaSql();
const char* ServerPageUrlSchemaSql();
const char* ServerSpiderResultSchemaSql();
const char* ServerKeywordQueueSchemaSql();
// The near-copy fingerprint tables, made when first needed ("IF NOT EXISTS").
const char* FingerprintSchemaSql();
const char* ServerFingerprintSchemaSql();

}  // namespace lanque
