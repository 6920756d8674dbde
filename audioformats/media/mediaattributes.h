// Media attribute sets: named, typed values with a 32-bit flag word, carried
// by audio files, export settings, pool media and preset media and handed
// between them through Dovrel::IAttributes.
#pragma once

#include "components/fattributevalue.h"
#include "core/fvariant.h"

class CmOrderedArray;

namespace Dovrel {

/** A set of named media attributes. Values travel as FVariant; flag bit 8
 * marks a transient attribute (never stored), bit 0x20 a removed one (kept
 * with an empty value, absent for has and get); the other bits belong to the
 * callers (1 hidden, 2 write-protected by convention). Operations keep this
 * order. Results: 0 done, 1 missing or not convertible. */
class IAttributes : public FUnknown
{
public:
	virtual bool has (const char8* name) = 0;
	/** 0 and the value for a present attribute whose value converts. */
	virtual int32 get (const char8* name, FVariant* out) = 0;
	/** Always 0. An empty value removes the attribute unless the set keeps
	 * empty values. An object value (not shared by the set) hands the caller's
	 * reference over to the set. */
	virtual int32 set (const char8* name, const FVariant& value, int32 flags) = 0;
	virtual int32 remove (const char8* name) = 0;
	/** Removed attributes included. */
	virtual int32 count () = 0;
	/** The name at a position of the name order; null outside the set. */
	virtual const char8* getName (int32 index) = 0;
	/** Name, flag word and (when out is given) value at a position; null
	 * outside the set, or when out is given and the value does not convert. */
	virtual const char8* getAt (int32 index, int32* flags, FVariant* out) = 0;
	virtual int32 getFlags (const char8* name, int32* out) = 0;
	virtual int32 setFlags (const char8* name, int32 flags) = 0;

	static constexpr FUID iid{0x9D3A6C21, 0x52E74B18, 0xA6F04C93, 0x17B2E85D};

protected:
	~IAttributes () = default;
};

/** A named value with a flag word; equal and ordered by name. */
class PStringIDMediaAttribute : public FStringIDAttribute
{
public:
	static constexpr const char* kFClassName = "Dovrel::PStringIDMediaAttribute";
	static MetaClass metaClass;
	const char* getClassName () const override { return kFClassName; }
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return FObject::classNameEquals (name, kFClassName) || (recursive && FStringIDAttribute::isTypeOf (name, true));
	}
	const MetaClass* getClassInfo () const override { return &metaClass; }
	PStringIDMediaAttribute* clone () const override { return new PStringIDMediaAttribute (*this); }

	enum Flags : int32
	{
		kHidden = 0x01,
		kWriteProtected = 0x02,
		kTransient = 0x08,
		kRemoved = 0x20,
	};

	PStringIDMediaAttribute () = default;
	PStringIDMediaAttribute (const char8* name, int32 flags) : FStringIDAttribute (name, 0), attributeFlags (flags) {}
	PStringIDMediaAttribute (const PStringIDMediaAttribute& other) = default;

	int32 attributeFlags = 0;

	/** No value at all (kind 0). */
	void makeEmpty ();

	/** "ID", "Type" (the value kind), "Flags", then "Long", "Object",
	 * "Float" or "String" (16-bit) by kind. */
	bool storeAttributes (FAttributes& record) override;
	bool loadAttributes (FAttributes& record) override;
};

/** The set: attributes sorted by name in an owning ordered array, made when
 * first needed. Mode bits: 1 keeps an attribute when an empty value is set;
 * 2 stores objects shared (the caller keeps its reference); 4 takes removed
 * attributes out instead of marking them. Main thread, no lock. */
class PAttributes : public CmObject, public IAttributes
{
public:
	static constexpr const char* kFClassName = "Dovrel::PAttributes";
	static MetaClass metaClass;
	const char* getClassName () const override { return kFClassName; }
	bool isTypeOf (const char* name, bool recursive = true) const override
	{
		return FObject::classNameEquals (name, kFClassName) || (recursive && CmObject::isTypeOf (name, true));
	}
	const MetaClass* getClassInfo () const override { return &metaClass; }
	/** A deep copy (attributes not marked not-copied) with the same mode. */
	PAttributes* clone () const override { return new PAttributes (*this); }

	enum Mode : int32
	{
		kKeepEmpty = 1,
		kShareObjects = 2,
		kDropRemoved = 4,
	};

	explicit PAttributes (int32 mode = 0) : mode (mode) {}
	PAttributes (const PAttributes& other);
	PAttributes& operator= (const PAttributes&) = delete;
	~PAttributes () override;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool has (const char8* name) override;
	int32 get (const char8* name, FVariant* out) override;
	int32 set (const char8* name, const FVariant& value, int32 flags) override;
	int32 remove (const char8* name) override;
	int32 count () override;
	const char8* getName (int32 index) override;
	const char8* getAt (int32 index, int32* flags, FVariant* out) override;
	int32 getFlags (const char8* name, int32* out) override;
	int32 setFlags (const char8* name, int32 flags) override;

	/** The integer attribute raised to value where it holds a smaller one
	 * (flags then as given), in one look-up: kRaised, kKept (it holds value
	 * or more) or kNotInteger (absent, removed or of another kind: nothing
	 * changed, the caller decides). */
	enum Raise : int32
	{
		kRaised,
		kKept,
		kNotInteger
	};
	Raise raiseInteger (const char8* name, int64 value, int32 flags);
	/** An integer attribute set to value in place (flags then as given), as
	 * raiseInteger stores it: other threads may read it beside the writer.
	 * False when it is absent, removed or of another kind (nothing changed). */
	bool storeInteger (const char8* name, int64 value, int32 flags);

	int32 getMode () const { return mode; }
	void setMode (int32 newMode) { mode = newMode; }
	void clear ();
	void copyFrom (PAttributes& other, bool withTransient);
	/** 0 for the same object or equal sets (compareAttributes); 1 for an
	 * object that is no set; otherwise by address. */
	int32 compare (const CmObject* other) const override;
	/** The attribute form in the binary attribute record form. */
	bool store (FArchive& archive) override;
	bool load (FArchive& archive) override;
	/** Every attribute without the transient bit, in name order, into the
	 * object list "PAttr" (which does not own them: write the record out
	 * before the set changes). The list exists also when it stays empty. */
	bool storeAttributes (FAttributes& record) override;
	/** Empties the set, then adds every "Dovrel::PStringIDMediaAttribute" of "PAttr". */
	bool loadAttributes (FAttributes& record) override;

private:
	PStringIDMediaAttribute* find (const char8* name);
	/** The attribute when it holds an integer (not removed), else null. */
	PStringIDMediaAttribute* findInteger (const char8* name);
	CmOrderedArray& array ();
	void removeEntry (PStringIDMediaAttribute* attribute);

	CmOrderedArray* attributes = nullptr;
	int32 mode;
};

/** Receives one finding of compareAttributes. */
class IAttributeReport
{
public:
	virtual void report (const char8* name, const FVariant& value, int32 flags) = 0;

protected:
	~IAttributeReport () = default;
};

/** Optional receivers of compareAttributes, index 0 for attributes of a
 * (looked for in b), 1 for those of b. A difference without its receiver ends
 * the comparison with false; a received one makes it false and it goes on. */
struct AttributeReports
{
	IAttributeReport* equal[2] = {};
	IAttributeReport* differs[2] = {};
	IAttributeReport* missing[2] = {};
	IAttributeReport* noFlags[2] = {};
};

/** Copies every attribute of source into target (transient ones only when
 * asked); CmObject values are cloned, other objects shared. */
bool copyAttributes (IAttributes* source, IAttributes* target, bool withTransient);
/** Copies one attribute; false when the source has none that converts. */
bool copyAttribute (IAttributes* target, const char8* name, IAttributes* source);
/** Walks b from last to first: names a has are overwritten from a with mode
 * bit 2, names it lacks are removed from b with mode bit 4; then with mode
 * bit 1 every attribute of a is put into b (removed ones removed). */
void mergeAttributes (IAttributes* a, IAttributes* b, int32 mode);
/** True when every attribute of either set that is not removed exists in the
 * other with an equal value and a flag word (flag words are not compared). */
bool compareAttributes (IAttributes* a, IAttributes* b, const AttributeReports* reports = nullptr);
/** Variant order: by type (without the owner bit), then by value. */
int32 compareVariants (const FVariant& a, const FVariant& b);

} // namespace Dovrel
