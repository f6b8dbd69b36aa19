#pragma once

#include "data/QueryDefinition.h"
#include "data/Responder.h"

#include <functional>

namespace varelta::data {

// The base of all query objects: paging and the class-wide function that executes definitions.
class CustomQuery {
public:
    using QueryFunction = std::function<void(const QueryDefinition&, const Responder*)>;
    // Set by DataManager::instance to the data manager's own query function.
    static QueryFunction queryFunction;

    virtual ~CustomQuery() = default;

    // 0 (the default) or less means not given.
    void setFirstResult(int n) { _firstResult = n; }
    void setMaxResults(int n) { _maxResults = n; }

    // Hands the definition and the responder to the query function; results and faults reach the
    // responder before this returns. Throws FrameworkError when no query function is registered;
    // errors raised while a definition is translated pass to the caller.
    void execute(const Responder* responder = nullptr) const;

    // A new definition holding the paging values that are greater than 0.
    virtual QueryDefinition getDefinition() const;

private:
    int _firstResult = 0;
    int _maxResults = 0;
};

} // namespace varelta::data
