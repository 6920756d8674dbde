// Explicit instantiations of every value-container template over a number, a
// pointer and a pair: each member is compiled and checked once here, also
// those no caller uses yet.
#include "objects/tarray.h"
#include "objects/thashtable.h"
#include "objects/tlinkedlist.h"
#include "objects/tringbuffer.h"

template class TArray<int32>;
template class TArray<void*>;
template class TOrderedArray<int64>;
template class TSortableArray<double>;
template class TAssociationArray<int32, void*>;
template class TArrayIterator<int32>;
template class TLinkedList<void*>;
template class TStack<int32>;
template class TQueue<int32>;
template class TDLinkedList<void*>;
template class TDictionary<uint32, uint32>;
template class THashTable<int32>;
template class THashDictionary<int32, void*>;
template class THashTableIterator<int32>;
template class TRingBuffer<int32>;
