#pragma once

#include <memory>

class ManagedObjectModel;

// The program's entities, their attributes and relationships. The version grows with every
// change of the schema; stores of earlier versions are brought up to it when opened.
namespace VorloModel {

// 3: the index of the work-times' totals.
inline constexpr int CurrentVersion = 3;

// Also registers the model's value transformers. Null when the model does not resolve.
std::shared_ptr<ManagedObjectModel> create();

} // namespace VorloModel
