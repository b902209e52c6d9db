#pragma once

#include <memory>

class ManagedObjectModel;

// The first schema of the program's store (identity, soft deletion, display order and the
// relationships only), kept to test that its stores open under the current model.
namespace ModelVersionOne {
std::shared_ptr<ManagedObjectModel> create();
} // namespace ModelVersionOne
