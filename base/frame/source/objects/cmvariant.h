// CmVariant: the archivable tagged value (an integer, a double, an 8-bit or
// 16-bit text or an archivable object, optionally owned), and the expression
// language evaluated on it (CmVariantExprParser, CmVariantOperation).
#pragma once

#include "core/fvariant.h"
#include "objects/cmobject.h"
#include "objects/fexpression.h"

class String;
class UValue;

/** Every setter clears first; the destructor clears. Owned texts come from
 * array allocation; an owned object holds one reference. A plain value: no
 * lock, one thread at a time. */
class CmVariant : public CmObject
{
public:
	DECLARE_CMCLASS (CmVariant, CmObject)

	enum Type : uint16
	{
		kEmpty = 0,
		kInteger = 0x01,
		kObject = 0x02,
		kFloat = 0x04,
		kText8 = 0x08,
		kText16 = 0x10,
		kOwned = 0x20,
		kKindMask = 0x1F,
	};

	CmVariant () = default;
	/** An assigned copy (texts copied, objects cloned). */
	CmVariant (const CmVariant& other) : CmObject (other) { assign (other); }
	CmVariant& operator= (const CmVariant& other)
	{
		assign (other);
		return *this;
	}
	~CmVariant () override { clear (); }

	static CmVariant fromInteger (int64 value);
	static CmVariant fromDouble (double value);
	/** An owned copy of the 8-bit text. */
	static CmVariant fromText8 (const char8* text);

	/** Frees an owned text, releases an owned object; then empty. */
	void clear ();
	void setInt64 (int64 value);
	void setDouble (double value);
	/** With copy and a text an owned copy; otherwise the pointer is borrowed
	 * (also null). */
	void setString8 (const char8* text, bool copy);
	void setString16 (const char16* text, bool copy);
	/** A CmObject is kept borrowed; any other object is wrapped in a new
	 * CmDelegatingUnknown the variant owns; null gives an object variant
	 * without object. */
	void setObject (FUnknown* object);
	/** Keeps the object and takes over the caller's reference. */
	void takeObject (CmObject* object);
	/** Sets or clears the owned flag alone. */
	void setOwned (bool owned);
	/** Texts copied (owned), objects cloned (owned), numbers as they are. */
	void assign (const CmVariant& other);
	/** A borrowed text becomes an owned copy. */
	void takeOwnership ();
	/** Numbers, texts (owned copies) and objects (setObject; owned with a
	 * reference of its own when the FVariant owned a CmObject). */
	void fromFVariant (const FVariant& value);

	uint16 getType () const { return type; }
	uint16 kind () const { return type & kKindMask; }
	bool isEmpty () const { return kind () == kEmpty; }
	bool isOwned () const { return (type & kOwned) != 0; }
	bool isText () const { return kind () == kText8 || kind () == kText16; }
	int64 getInt64 () const { return kind () == kInteger ? payload.integer : 0; }
	double getDouble () const { return kind () == kFloat ? payload.number : 0; }
	const char8* getText8 () const { return kind () == kText8 ? payload.text8 : nullptr; }
	const char16* getText16 () const { return kind () == kText16 ? payload.text16 : nullptr; }
	/** The object when its class (with bases) is className (null: any). */
	CmObject* getObject (const char8* className = nullptr) const;

	/** Integer; double truncated; the number a text starts with (an 8-bit
	 * text) or the first one in it (a 16-bit text); 0 otherwise. */
	int64 toInt64 () const;
	double toDouble () const;
	/** Texts as they are, integers "%lld", doubles "%.2lf", a CmString's text,
	 * a CmTime's short date and time in the user's locale; false (out
	 * unchanged) for anything else. */
	bool toString (String& out) const;
	/** Into target (cleared first): copies when target was marked owned
	 * before the call, else borrowed pointers. */
	void toFVariant (FVariant& target) const;
	/** A new FVariant (the caller deletes it and clears it): numbers, borrowed
	 * texts, objects with a reference of their own. */
	FVariant* makeFVariant () const;
	/** Sets a user-interface value: an integer through its integer set, a
	 * floating-point number through a float value's own set (other values
	 * get it truncated; beyond 32 bits the nearest end), anything else
	 * through its text entry with the 16-bit text form. Defined in the
	 * user-interface library (values/variantvalue.cpp): only its users
	 * can call it. */
	void applyToValue (UValue* value) const;

	/** Empty equals only empty; texts of either width compare as texts,
	 * different kinds otherwise as doubles; objects by their equality. */
	bool equals (const CmVariant& other) const;
	/** -1, 0 or 1 on the same rules (objects by their order). */
	int32 compareTo (const CmVariant& other) const;

	bool isEqual (const CmObject* other) const override;
	int32 compare (const CmObject* other) const override;
	/** "type", then "obj", "fValue", "str" or "lValue". */
	bool storeAttributes (FAttributes& attributes) override;
	/** False without "type"; what it reads it owns. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	uint16 type = kEmpty;
	union Payload
	{
		int64 integer;
		double number;
		char8* text8;
		char16* text16;
		CmObject* object;
	} payload {0};
};

/** Orders two FVariants: kinds first (the owned flag aside), numbers by
 * value, texts ignoring case (a missing text after a present one), objects
 * by their CmObject order (a missing one first, a non-CmObject last). */
int32 compareFVariants (const FVariant& a, const FVariant& b);

/** Operation IDs the variants add: 11 wildcard match, 12 text joining. */
enum CmVariantOperator : int32
{
	kOperatorMatch = 11,
	kOperatorJoin = 12,
};

/** An operation with "=~" (1 when the left 16-bit text matches the right's
 * wildcard pattern, ignoring case; other values count as empty texts) and
 * "." (the two text forms joined, as 16-bit text). */
class CmVariantOperation : public FOperationNode<CmVariant>
{
public:
	using FOperationNode<CmVariant>::FOperationNode;

	/** IDs 11 and 12 here, the others as every operation evaluates them. */
	CmVariant evaluate () const override;

protected:
	FOperationNode* newOfSameKind () const override { return new CmVariantOperation; }
};

/** The parser of variant expressions: also knows "=~" and "." (which must
 * stand between separators to be an operator). */
class CmVariantExprParser : public FExpressionParser<CmVariant>
{
public:
	int32 getOperatorId (const char* token) override;
	FOperationNode<CmVariant>* newOperationNode (int32 id) override { return new CmVariantOperation (id); }
};
