// FAttributeListImp: a name-keyed attribute value list seen through the
// interfaces IAttributeList and IAttributeList2, for modules.
#pragma once

#include "components/fattributevalue.h"

/** Plain values by name. Operations keep this order; true = success. */
class IAttributeList : public FUnknown
{
public:
	virtual bool setInt (const char8* name, int64 value) = 0;
	virtual int64 getInt (const char8* name) = 0;
	virtual bool getIntChecked (const char8* name, int64& value) = 0;
	virtual bool setFloat (const char8* name, double value) = 0;
	virtual double getFloat (const char8* name) = 0;
	virtual bool getFloatChecked (const char8* name, double& value) = 0;
	virtual bool setString (const char8* name, const char16* text) = 0;
	virtual const char16* getString (const char8* name) = 0;
	virtual bool hasAttribute (const char8* name) = 0;
	virtual bool removeAttribute (const char8* name) = 0;
	virtual bool isEmpty () = 0;
	virtual bool copyTo (IAttributeList* target) = 0;

	static constexpr FUID iid {0xE72A95FB, 0xCBBC460E, 0xB8DEDE53, 0x82F79F25};

protected:
	~IAttributeList () = default;
};

/** IAttributeList with byte blocks and objects. */
class IAttributeList2 : public IAttributeList
{
public:
	virtual bool setBinary (const char8* name, const void* data, int32 size) = 0;
	virtual bool getBinary (const char8* name, const void*& data, int32& size) = 0;
	virtual const void* getBinaryData (const char8* name, int32 minimumSize) = 0;
	virtual bool setObject (const char8* name, FUnknown* object) = 0;
	virtual FUnknown* getObject (const char8* name) = 0;

	static constexpr FUID iid {0xDA76D0E4, 0x50CA4F1F, 0xB5CF917F, 0xC146583D};

protected:
	~IAttributeList2 () = default;
};

/** Works on a caller's list, or on one of its own that it frees. One thread
 * at a time. */
class FAttributeListImp : public CmObject, public IAttributeList2
{
public:
	DECLARE_ABSTRACT_CMCLASS (FAttributeListImp, CmObject)

	/** Null: a list of its own. */
	explicit FAttributeListImp (FStringIDAttributeList* list = nullptr);
	~FAttributeListImp () override;
	FAttributeListImp (const FAttributeListImp&) = delete;
	FAttributeListImp& operator= (const FAttributeListImp&) = delete;

	tresult queryInterface (const TUID _iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	bool setInt (const char8* name, int64 value) override;
	/** 0 when absent. */
	int64 getInt (const char8* name) override;
	/** False when absent; else the value (0 when not convertible) and true. */
	bool getIntChecked (const char8* name, int64& value) override;
	bool setFloat (const char8* name, double value) override;
	double getFloat (const char8* name) override;
	bool getFloatChecked (const char8* name, double& value) override;
	/** Copies the text. */
	bool setString (const char8* name, const char16* text) override;
	const char16* getString (const char8* name) override;
	bool hasAttribute (const char8* name) override;
	bool removeAttribute (const char8* name) override;
	bool isEmpty () override;
	/** Integer, float and text entries go to the target by their owned names;
	 * objects, interfaces and pointers are skipped. */
	bool copyTo (IAttributeList* target) override;
	/** A copy of the bytes in a CmBuffer, stored owned; false unless name,
	 * data and size are given. */
	bool setBinary (const char8* name, const void* data, int32 size) override;
	bool getBinary (const char8* name, const void*& data, int32& size) override;
	/** The bytes when the block holds at least minimumSize, else null. */
	const void* getBinaryData (const char8* name, int32 minimumSize) override;
	/** Null removes; a CmObject is stored borrowed; any other object is
	 * wrapped in a CmDelegatingUnknown that takes over the caller's
	 * reference, stored owned. */
	bool setObject (const char8* name, FUnknown* object) override;
	FUnknown* getObject (const char8* name) override;

	FStringIDAttributeList* getList () const { return list; }

private:
	FStringIDAttributeList* list;
	bool ownsList;
};
