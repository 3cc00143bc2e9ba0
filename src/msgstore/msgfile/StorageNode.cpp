/*
 * Looks up and appends children of an in-memory storage tree by exact name, without checking for
 * duplicates; find returns the first match.
 */
#include "msgstore/msgfile/StorageNode.h"

namespace msgstore {

const StorageNode* StorageNode::find(std::string_view childName) const {
    for (const StorageNode& c : children)
        if (c.name == childName) return &c;
    return nullptr;
}

// The reference is valid only until the next child is added, which may move the vector.
StorageNode& StorageNode::addStorage(std::string childName) {
    StorageNode n;
    n.name = std::move(childName);
    children.push_back(std::move(n));
    return children.back();
}

StorageNode& StorageNode::addStream(std::string childName, Bytes bytes) {
    StorageNode n;
    n.name = std::move(childName);
    n.isStream = true;
    n.data = std::move(bytes);
    children.push_back(std::move(n));
    return children.back();
}

} // namespace msgstore
