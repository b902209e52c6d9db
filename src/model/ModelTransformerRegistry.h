#pragma once

// Registers the named value transformers of the model's attributes with the store. Safe to
// call more than once; VorloModel::create() calls it.
namespace ModelTransformerRegistry {
void registerAll();
} // namespace ModelTransformerRegistry
