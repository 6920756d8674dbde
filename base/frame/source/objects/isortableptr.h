// A counting smart pointer ordered by a plain comparison function: the
// element type of sortable arrays of counted records.
//
// Assignment adds a reference to the new record and releases the old one,
// so storing into and removing from an array's slots change the counts. R
// provides addRef () and release (). Compare answers negative, 0 or positive
// like strcmp; == and < follow it, so searches by value compare keys, not
// identities. A null pointer sorts before every record.
#pragma once

#include "core/ftypes.h"

template <class R, int32 (*Compare) (const R*, const R*)> class ISortablePtr
{
public:
	ISortablePtr () : record_ (nullptr) {}
	ISortablePtr (R* record) : record_ (record)
	{
		if (record_)
			record_->addRef ();
	}
	ISortablePtr (const ISortablePtr& other) : ISortablePtr (other.record_) {}
	~ISortablePtr ()
	{
		if (record_)
			record_->release ();
	}
	ISortablePtr& operator= (const ISortablePtr& other)
	{
		if (other.record_)
			other.record_->addRef ();
		if (record_)
			record_->release ();
		record_ = other.record_;
		return *this;
	}

	bool operator== (const ISortablePtr& other) const { return order (other) == 0; }
	bool operator<(const ISortablePtr& other) const { return order (other) < 0; }

	R* get () const { return record_; }
	R* operator->() const { return record_; }

private:
	int32 order (const ISortablePtr& other) const
	{
		if (!record_ || !other.record_)
			return int32 (record_ != nullptr) - int32 (other.record_ != nullptr);
		return Compare (record_, other.record_);
	}

	R* record_;
};
