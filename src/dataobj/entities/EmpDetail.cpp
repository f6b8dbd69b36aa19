/*
 * Maps the detail object to table empDetail, pairing each column with the getter and setter that
 * carry its value, and cuts the position to whole milliseconds on its way in.
 */
#include "dataobj/entities/EmpDetail.h"

#include "data/StoredNumber.h"

#include <cmath>

namespace varelta {

void EmpDetail::setPosition(double ms) {
    // The cut comes before change(), so the new value is compared and kept in its final form:
    // 1234.9 out of storedPosition() is held as 1234.
    change("position", _position, std::trunc(data::storedPosition(ms)));
}

const data::EntityClass& EmpDetail::entityClass() {
    // Built on the first call and shared by all later ones, so the returned reference stays good
    // until the program ends.
    static const data::EntityClass cls =
        data::EntityClassBuilder<EmpDetail>(QUALIFIED_NAME, "empDetail")
            .describedAs("Detail", "Details")
            .column({.property = "et_id",
                     .fieldName = "et_id",
                     .dataType = "TEXT",
                     .notNull = true,
                     .naturalKey = true},
                    &EmpDetail::etId, &EmpDetail::setEtId)
            .column({.property = "fname", .fieldName = "fname", .dataType = "TEXT", .defaultValue = "''"},
                    &EmpDetail::fname, &EmpDetail::setFname)
            .column({.property = "detail", .fieldName = "detail", .dataType = "TEXT", .defaultValue = "''"},
                    &EmpDetail::detail, &EmpDetail::setDetail)
            .column(
                {.property = "position", .fieldName = "position", .dataType = "NUMERIC", .defaultValue = "0"},
                &EmpDetail::position, &EmpDetail::setPosition)
            .column({.property = "file", .fieldName = "file", .dataType = "BLOB"}, &EmpDetail::file,
                    &EmpDetail::setFile)
            .build();
    return cls;
}

} // namespace varelta
