// A key/value pair for the value-container templates. Two pairs are equal when
// their keys are equal: containers of pairs are searched by key alone.
#pragma once

template <class K, class V> struct TAssociation
{
	K key;
	V value;

	TAssociation () : key (), value () {}
	TAssociation (const K& k, const V& v) : key (k), value (v) {}
	// A pair to search with: the key alone matters.
	explicit TAssociation (const K& k) : key (k), value () {}

	bool operator== (const TAssociation& other) const { return key == other.key; }
};
