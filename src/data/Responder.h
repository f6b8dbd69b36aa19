#pragma once

#include "data/DbError.h"
#include "data/Value.h"

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace varelta::data {

// The error handed to a fault callback: any error the framework caught, with its message, and
// the engine's id and details when it was a DbError.
class Fault {
public:
    Fault() = default;
    // Reads the caught error; anything that is not a std::exception gets a generic message.
    static Fault from(std::exception_ptr error);

    const std::string& message() const { return _message; }
    bool isDbError() const { return _dbError.has_value(); }
    const DbError* dbError() const { return _dbError ? &*_dbError : nullptr; }
    // The DbError's id, 0 for other errors.
    int errorId() const { return _dbError ? _dbError->errorId() : 0; }
    // The DbError's details, else the message.
    const std::string& details() const { return _dbError ? _dbError->details() : _message; }
    // The original error, to rethrow or inspect further.
    std::exception_ptr exception() const { return _exception; }

private:
    std::string _message;
    std::optional<DbError> _dbError;
    std::exception_ptr _exception;
};

// Result and fault callbacks plus a token that is passed to either, so one pair of handlers can
// serve several requests. Results: the written entity (or none) for insert, update and refresh,
// true for remove, the result list for queries. Either callback may be empty.
struct Responder {
    using ResultFunc = std::function<void(const Value& result, const Value& token)>;
    using FaultFunc = std::function<void(const Fault& fault, const Value& token)>;

    // Defaults let callers write {onResult} or {onResult, onFault} without warnings.
    ResultFunc result = {};
    FaultFunc fault = {};
    Value token = {};

    void reportResult(const Value& value) const {
        if (result)
            result(value, token);
    }
    void reportFault(const Fault& error) const {
        if (fault)
            fault(error, token);
    }
};

inline Fault Fault::from(std::exception_ptr error) {
    Fault f;
    f._exception = error;
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DbError& e) {
        f._message = e.what();
        f._dbError = e;
    } catch (const std::exception& e) {
        f._message = e.what();
    } catch (...) {
        f._message = "Unknown error";
    }
    return f;
}

} // namespace varelta::data
