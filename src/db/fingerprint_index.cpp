#include "db/fingerprint_index.h"

namespace lanque {

namespace {

// "?,?,…" for n markers, and "(?,?),(?,?),…" for n pairs.
Text Markers(std::size_t n, const char* one) {
    Text markers;
    for (std::size_t i = 0; i < n; ++i) {
        markers += (i == 0 ? "" : ",") + Text(one);
    }
    return markers;
}

}  // namespace

FingerprintOutcome RecordFingerprintOn(OdbcDatabase& db, const BodyFingerprintRecord& record) {
    using Kind = FingerprintOutcome::Kind;
    if (record.bandKeys.empty()) {
        return {Kind::Unavailable, {}};
    }
    // A fingerprint left under this address belongs to no stored row: an address is collected again only
    // after it was released, its body not stored (the program ended between the two steps, say).
    ForgetFingerprintOn(db, record.address);
    StatementHandle candidates = db.OpenQueryWithTexts(
        "select \"PageUrl\", \"Signature\" from \"Fingerprint\" where \"PageUrl\" in (select \"PageUrl\" "
        "from "
        "\"FingerprintBand\" where \"Band\" in (" +
            Markers(record.bandKeys.size(), "?") + "))",
        record.bandKeys);
    if (!candidates) {
        return {Kind::Unavailable, {}};
    }
    while (db.FetchNext(candidates)) {
        const Text address = db.TextAt(candidates, 0);
        if (record.isNearCopy && record.isNearCopy(db.TextAt(candidates, 1))) {
            return {Kind::NearCopy, address};
        }
    }
    db.FreeStatement(candidates);
    std::vector<Text> pairs;
    for (const Text& key : record.bandKeys) {
        pairs.push_back(key);
        pairs.push_back(record.address);
    }
    const bool recorded =
        db.ExecuteWithTexts("insert into \"Fingerprint\" (\"PageUrl\", \"Signature\") values (?,?)",
                            {record.address, record.signature}) &&
        db.ExecuteWithTexts("insert into \"FingerprintBand\" (\"Band\", \"PageUrl\") values " +
                                Markers(record.bandKeys.size(), "(?,?)"),
                            pairs);
    return {recorded ? Kind::Recorded : Kind::Unavailable, {}};
}

bool ForgetFingerprintOn(OdbcDatabase& db, std::string_view address) {
    const bool bands =
        db.ExecuteWithTexts("delete from \"FingerprintBand\" where \"PageUrl\" = ?", {Text(address)});
    return db.ExecuteWithTexts("delete from \"Fingerprint\" where \"PageUrl\" = ?", {Text(address)}) && bands;
}

}  // namespace lanque
