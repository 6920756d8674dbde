// Value-container templates: singly and doubly linked lists, with the stack,
// queue and dictionary forms.
//
// Appending is constant time (tail pointer); removal by position walks from
// the head, except the tail of a doubly linked list. No list locks anything.
#pragma once

#include "objects/tassociation.h"
#include "objects/tnodechain.h"

// The body shared by both list kinds; Node chooses the linking.
template <class T, class Node> class TListBase : public TContainer<T>
{
public:
	TListBase () = default;
	TListBase (const TListBase& other) : TContainer<T> () { appendAll (other); }
	TListBase& operator= (const TListBase& other)
	{
		if (this != &other)
		{
			chain_.clear ();
			appendAll (other);
		}
		return *this;
	}

	int32 count () const override { return chain_.count; }
	bool isEmpty () const override { return chain_.count == 0; }
	int32 total () const override { return chain_.count; }
	bool add (const T& value) override { return chain_.append (value); }
	bool remove (const T& value) override
	{
		Node* node = chain_.findEqual (value);
		if (!node)
			return false;
		chain_.unlink (node);
		return true;
	}
	bool removeCurrent (TIterator<T>& iterator) override { return remove (iterator.current ()); }
	bool removeAt (int32 index) override
	{
		Node* node = chain_.nodeAt (index);
		if (!node)
			return false;
		chain_.unlink (node);
		return true;
	}
	void removeAll () override { chain_.clear (); }
	T& at (int32 index) override
	{
		Node* node = chain_.nodeAt (index);
		return node ? node->value : this->emptyValue_;
	}
	T& find (const T& value) override
	{
		Node* node = chain_.findEqual (value);
		return node ? node->value : this->emptyValue_;
	}
	bool contains (const T& value) override { return chain_.findEqual (value) != nullptr; }
	int32 countEqual (const T& value) override { return chain_.countEqual (value); }
	TIterator<T>* newIterator () override
	{
		return new (std::nothrow) TChainIterator<T, Node> (chain_, this->emptyValue_);
	}

protected:
	void appendAll (const TListBase& other)
	{
		for (Node* node = other.chain_.head; node; node = node->next)
			chain_.append (node->value);
	}

	TNodeChain<T, Node> chain_;
};

template <class T> using TLinkedListIterator = TChainIterator<T, TSingleNode<T>>;
template <class T> using TDLinkedListIterator = TChainIterator<T, TDoubleNode<T>>;

template <class T> class TLinkedList : public TListBase<T, TSingleNode<T>>
{
public:
	TContainer<T>* newContainer () const override { return new (std::nothrow) TLinkedList; }
};

// A list used from its head: the top value is at (0).
template <class T> class TStack : public TLinkedList<T>
{
public:
	bool push (const T& value) { return this->chain_.prepend (value); }
	// Drops the top value; nothing on an empty stack.
	void pop ()
	{
		if (this->chain_.head)
			this->chain_.unlink (this->chain_.head);
	}
};

// Values enter at the tail through add and leave from the head.
template <class T> class TQueue : public TLinkedList<T>
{
};

template <class T> class TDLinkedList : public TListBase<T, TDoubleNode<T>>
{
public:
	TContainer<T>* newContainer () const override { return new (std::nothrow) TDLinkedList; }
};

// A list of key/value pairs searched by key.
template <class K, class V> class TDictionary : public TDLinkedList<TAssociation<K, V>>
{
};
