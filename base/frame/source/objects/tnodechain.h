// Value-container templates: the linked node chain shared by the lists and
// the buckets of the hash tables, and the iterator that walks one chain.
//
// A chain keeps a head, a tail and its own element count. Nodes are linked
// singly (TSingleNode: the node before another is found by walking from the
// head) or doubly (TDoubleNode: it is at hand). One allocation per node.
#pragma once

#include "objects/tcontainer.h"

#include <new>

template <class T> struct TSingleNode
{
	explicit TSingleNode (const T& v) : next (nullptr), value (v) {}

	TSingleNode* next;
	T value;
};

template <class T> struct TDoubleNode
{
	explicit TDoubleNode (const T& v) : next (nullptr), previous (nullptr), value (v) {}

	TDoubleNode* next;
	TDoubleNode* previous;
	T value;
};

template <class T, class Node> struct TNodeChain
{
	static constexpr bool kDoubly = requires (Node n) { n.previous; };

	Node* head = nullptr;
	Node* tail = nullptr;
	int32 count = 0;

	TNodeChain () = default;
	TNodeChain (const TNodeChain&) = delete;
	TNodeChain& operator= (const TNodeChain&) = delete;
	~TNodeChain () { clear (); }

	// False when the node cannot be allocated (nothing changes).
	bool append (const T& value)
	{
		Node* node = new (std::nothrow) Node (value);
		if (!node)
			return false;
		if constexpr (kDoubly)
			node->previous = tail;
		if (tail)
			tail->next = node;
		else
			head = node;
		tail = node;
		count++;
		return true;
	}

	bool prepend (const T& value)
	{
		Node* node = new (std::nothrow) Node (value);
		if (!node)
			return false;
		node->next = head;
		if constexpr (kDoubly)
			if (head)
				head->previous = node;
		head = node;
		if (!tail)
			tail = node;
		count++;
		return true;
	}

	Node* nodeAt (int32 index) const
	{
		if (index < 0 || index >= count)
			return nullptr;
		if (index == count - 1)
			return tail;
		Node* node = head;
		while (index-- > 0)
			node = node->next;
		return node;
	}

	// The node before another; null before the head.
	Node* before (const Node* node) const
	{
		if constexpr (kDoubly)
			return node->previous;
		else
		{
			if (node == head)
				return nullptr;
			Node* walk = head;
			while (walk && walk->next != node)
				walk = walk->next;
			return walk;
		}
	}

	// Unlinks the node and frees it.
	void unlink (Node* node)
	{
		Node* prior = before (node);
		if (prior)
			prior->next = node->next;
		else
			head = node->next;
		if constexpr (kDoubly)
			if (node->next)
				node->next->previous = prior;
		if (tail == node)
			tail = prior;
		delete node;
		count--;
	}

	void clear ()
	{
		while (head)
		{
			Node* node = head;
			head = head->next;
			delete node;
		}
		tail = nullptr;
		count = 0;
	}

	Node* findEqual (const T& value, int32* index = nullptr) const
	{
		int32 i = 0;
		for (Node* node = head; node; node = node->next, i++)
			if (node->value == value)
			{
				if (index)
					*index = i;
				return node;
			}
		return nullptr;
	}

	int32 countEqual (const T& value) const
	{
		int32 n = 0;
		for (Node* node = head; node; node = node->next)
			if (node->value == value)
				n++;
		return n;
	}
};

// Walks one chain. At the end next, previous and current answer the owning
// container's empty value and leave the position.
template <class T, class Node> class TChainIterator : public TIterator<T>
{
public:
	TChainIterator (TNodeChain<T, Node>& chain, T& emptyValue) : chain_ (chain), empty_ (emptyValue), node_ (chain.head)
	{
	}

	bool done () override { return node_ == nullptr; }
	T& next () override
	{
		if (!node_)
			return empty_;
		T& value = node_->value;
		node_ = node_->next;
		return value;
	}
	T& previous () override
	{
		if (!node_)
			return empty_;
		T& value = node_->value;
		node_ = chain_.before (node_);
		return value;
	}
	T& current () override { return node_ ? node_->value : empty_; }
	void first () override { node_ = chain_.head; }
	void last () override { node_ = chain_.tail; }

private:
	TNodeChain<T, Node>& chain_;
	T& empty_;
	Node* node_;
};
