-- Fingerprints of the stored bodies, in the de-duplication database PageUrl.mdb beside the addresses: one
-- row per body with its address and signature, and one row per band key of each, for finding near-copies.
CREATE TABLE IF NOT EXISTS `Fingerprint` (
  `Id`        INTEGER PRIMARY KEY AUTOINCREMENT,
  `PageUrl`   TEXT,
  `Signature` TEXT
);
CREATE INDEX IF NOT EXISTS `Fingerprint_PageUrl` ON `Fingerprint` (`PageUrl`);
CREATE TABLE IF NOT EXISTS `FingerprintBand` (
  `Band`    TEXT,
  `PageUrl` TEXT
);
CREATE INDEX IF NOT EXISTS `FingerprintBand_Band` ON `FingerprintBand` (`Band`);
CREATE INDEX IF NOT EXISTS `FingerprintBand_PageUrl` ON `FingerprintBand` (`PageUrl`);
