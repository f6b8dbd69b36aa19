/*
 * Turns the stored paging values into a query definition and passes it to the one shared query
 * function, which must be registered before execute is called.
 */
#include "data/CustomQuery.h"

#include "data/FrameworkError.h"

namespace varelta::data {

CustomQuery::QueryFunction CustomQuery::queryFunction;

void CustomQuery::execute(const Responder* responder) const {
    if (!queryFunction)
        throw FrameworkError("No query function is registered: create the DataManager first");
    // getDefinition is virtual, so a subclass's own definition is what gets sent.
    queryFunction(getDefinition(), responder);
}

QueryDefinition CustomQuery::getDefinition() const {
    QueryDefinition def;
    if (_firstResult > 0)
        def.firstResult = _firstResult;
    if (_maxResults > 0)
        def.maxResults = _maxResults;
    return def;
}

} // namespace varelta::data
