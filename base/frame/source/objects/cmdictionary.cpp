#include "objects/cmdictionary.h"

#include <memory>

DEFINE_FCLASS (CmDictionary, &CmDLinkedList::metaClass, 0);
DEFINE_FCLASS (CmBTreeDictionary, &CmBTree::metaClass, 0);

CmObject* CmDictionary::keyForValue (CmObject* value) const
{
	for (Node* node = head; value && node; node = node->next)
	{
		auto* pair = static_cast<CmAssociation*> (node->element);
		if (pair->getValue () && pair->getValue ()->isEqual (value))
			return pair->getKey ();
	}
	return nullptr;
}

CmBTreeDictionary::CmBTreeDictionary (const CmBTreeDictionary& other) : CmDictionaryOf<CmBTree> (other.getOrder ())
{
	copyFrom (other);
}

CmBTreeDictionary& CmBTreeDictionary::operator= (const CmBTreeDictionary& other)
{
	CmBTree::operator= (other); // removeAll and copyFrom are the dictionary's
	return *this;
}
