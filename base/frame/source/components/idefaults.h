// The settings store as modules see it: the process-wide defaults pool by
// group name and key, and private pools with files of their own. Created
// through the class registry with these IDs.
#pragma once

#include "core/funknown.h"

/** Values of a group (version 0) of the pool. Operations keep this order.
 * Setters answer kResultOk when stored; getters kResultOk when found, else
 * kResultFalse (the caller keeps its own value). Main thread. */
class IDefaultPool : public FUnknown
{
public:
	virtual tresult setInt (const char* group, const char* key, int32 value) = 0;
	virtual tresult getInt (const char* group, const char* key, int32* value) = 0;
	virtual tresult setFloat (const char* group, const char* key, double value) = 0;
	virtual tresult getFloat (const char* group, const char* key, double* value) = 0;
	/** The text is copied. */
	virtual tresult setString8 (const char* group, const char* key, const char* text) = 0;
	/** The pool keeps the text; null when absent. */
	virtual const char* getString8 (const char* group, const char* key) = 0;
	/** The pool takes over the caller's reference. kResultFalse when the
	 * object is no CmObject (it is kept all the same, through its interface). */
	virtual tresult setObject (const char* group, const char* key, FUnknown* object) = 0;
	/** No reference added; null when absent. */
	virtual FUnknown* getObject (const char* group, const char* key) = 0;

	static constexpr FUID iid {0x14960B00, 0xA15411D5, 0xBECC00A0, 0xC9A636BC};

protected:
	~IDefaultPool () = default;
};

/** IDefaultPool with 16-bit texts. Operations keep this order. */
class IDefaultPool2 : public IDefaultPool
{
public:
	virtual tresult setString16 (const char* group, const char* key, const char16* text) = 0;
	virtual const char16* getString16 (const char* group, const char* key) = 0;

	static constexpr FUID iid {0x6A534E7E, 0xFB5C424C, 0x8FA86035, 0x6CAA9C13};

protected:
	~IDefaultPool2 () = default;
};

/** The third revision repeats the 16-bit text operations (same behaviour). */
class IDefaultPool3 : public IDefaultPool2
{
public:
	virtual tresult setText16 (const char* group, const char* key, const char16* text) = 0;
	virtual const char16* getText16 (const char* group, const char* key) = 0;

	static constexpr FUID iid {0x1464F3B4, 0x08D64A65, 0xAFB8066A, 0x898649A4};

protected:
	~IDefaultPool3 () = default;
};

/** A private pool with a file of its own (an attribute file in the
 * application's settings folder). Operations keep this order. */
class IPlugDefaults : public FUnknown
{
public:
	/** Reads the file of the bare name with the root element into the pool. */
	virtual tresult load (const char16* fileName, const char* rootName) = 0;
	/** Writes the pool to the file (no overwrite question). */
	virtual tresult save (const char16* fileName, const char* rootName) = 0;

	static constexpr FUID iid {0x29B1D8E3, 0x917342F5, 0xB2D5ED9B, 0x77AB84DF};

protected:
	~IPlugDefaults () = default;
};
