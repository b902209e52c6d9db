/*
 * Provides the documents source as a single shared instance that loads its settings when
 * constructed.
 */
#include "additions/document/AdditionTypeDocument.h"

namespace {
std::unique_ptr<AdditionTypeDocument> &sharedSource()
{
    static std::unique_ptr<AdditionTypeDocument> source;
    return source;
}
} // namespace

AdditionTypeDocument::AdditionTypeDocument()
    : AdditionType(true)
{
    loadSettings();
}

AdditionTypeDocument *AdditionTypeDocument::sharedAdditionType()
{
    std::unique_ptr<AdditionTypeDocument> &source = sharedSource();
    if (!source)
        source = std::make_unique<AdditionTypeDocument>();
    return source.get();
}

void AdditionTypeDocument::setSharedAdditionType(std::unique_ptr<AdditionTypeDocument> source)
{
    // The old instance is destroyed here, so pointers to it must not be kept; passing null makes
    // the next sharedAdditionType call build a fresh one.
    sharedSource() = std::move(source);
}

QString AdditionTypeDocument::title() const
{
    return tr("Documents");
}
