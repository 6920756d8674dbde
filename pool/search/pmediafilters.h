// Media filters: what a media search looks for, as a list of attribute
// filters that each test one attribute of an audio clip (file name, length
// or file size, bit size, channel count, sample rate, file date) against
// operands the user edits. A PMediaFilter accepts an object only when every
// filter in it does.
//
// Operands are named, tagged values in each filter's value container; the
// filter is their target. Before a search the main thread calls
// setSearching (true) (values disabled, computed operands made); a disk
// search then runs matches and matchesName on the search thread, which only
// reads operands no one changes until setSearching (false) after it.
#pragma once

#include "objects/cmobject.h"
#include "values/uintvalue.h"

#include <ctime>
#include <vector>

class URect;
class UView;
class CmRegularExpression;
class FAttributes;
class PAudioClip;
class UValueContainer;

/** An integer value 1 to 16 shown as "Mono", "Stereo", then numbers; text
 * beginning with m or s sets 1 or 2. */
class UChannelValue : public UIntValue
{
	DECLARE_CMCLASS (UChannelValue, UIntValue)
public:
	UChannelValue ();
	UChannelValue (const UChannelValue& other) = default;
	void toString (String& text) override;
	void fromString (const char16* text) override;
};

class PAudioAttributeFilter : public CmObject
{
	DECLARE_ABSTRACT_CMCLASS (PAudioAttributeFilter, CmObject)
public:
	enum Kind : int32
	{
		kName = 0,
		kSize = 1,
		kBitSize = 2,
		kChannels = 3,
		kSampleRate = 4,
		kDate = 5,
	};

	PAudioAttributeFilter ();
	PAudioAttributeFilter (const PAudioAttributeFilter& other);
	~PAudioAttributeFilter () override;

	/** A new filter of the kind (0 to 5), or null. */
	static PAudioAttributeFilter* create (int32 kind);
	/** The kind's menu title ("Name", "Size", ...), or null. */
	static const char8* kindTitle (int32 kind);

	/** Any thread (the search thread while the values are disabled). */
	virtual bool matches (CmObject* object) = 0;
	/** The filter's controls inside rect, bound to its values (the caller's
	 * reference); a size filter's view is twice as high. */
	virtual UView* createView (const URect& rect) = 0;
	virtual int32 getKind () const = 0;
	/** The pre-test on a name or path text; any thread. */
	virtual bool matchesName (const char16* text) { return true; }
	virtual const char8* getDefaultsName () const { return getClassName (); }
	/** The settings group of getDefaultsName, value by value. */
	virtual bool restoreDefaults ();
	virtual bool saveDefaults ();
	/** Disables (true) or enables the values and prepares what the kind needs. */
	virtual void setSearching (bool searching);
	virtual void setReceiver (CmObject* receiver) {}

	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	UValueContainer& getValues () const { return *values; }

	// ---- clip attributes, cached on the clip (memory only) ----
	/** "FileSize": the clip's file size in bytes. */
	static int64 fileSizeOf (PAudioClip& clip);
	/** "FileTime": the creation time of the clip's file, seconds of local time. */
	static int64 fileTimeOf (PAudioClip& clip);

protected:
	/** The values are copies of the other's, bound to this filter. */
	void copyValuesFrom (const PAudioAttributeFilter& other);
	virtual void applyEnabling () {}

	UValueContainer* values;
};

class PAudioNameFilter : public PAudioAttributeFilter
{
	DECLARE_CMCLASS (PAudioNameFilter, PAudioAttributeFilter)
public:
	PAudioNameFilter ();
	PAudioNameFilter (const PAudioNameFilter& other);
	~PAudioNameFilter () override;

	bool matches (CmObject* object) override;
	UView* createView (const URect& rect) override;
	int32 getKind () const override { return kName; }
	bool matchesName (const char16* text) override;
	void setSearching (bool searching) override;
	void setReceiver (CmObject* object) override { receiver = object; }
	/** A change of the name committed with Return or Enter posts "StartSearch". */
	void updateFrom (CmObject* sender, int32 message) override;

private:
	std::vector<CmRegularExpression*> expressions; ///< counted
	CmObject* receiver = nullptr;
};

class PAudioSizeFilter : public PAudioAttributeFilter
{
	DECLARE_CMCLASS (PAudioSizeFilter, PAudioAttributeFilter)
public:
	enum Mode : int32 { kLessThan, kMoreThan, kEqual, kBetween };
	enum Units : int32 { kSeconds, kMinutes, kHours, kKB, kMB, kGB };

	PAudioSizeFilter ();
	PAudioSizeFilter (const PAudioSizeFilter& other) : PAudioAttributeFilter (other) { copyValuesFrom (other); }
	bool matches (CmObject* object) override;
	UView* createView (const URect& rect) override;
	int32 getKind () const override { return kSize; }
	void setSearching (bool searching) override;
	void updateFrom (CmObject* sender, int32 message) override;

protected:
	void applyEnabling () override;
};

class PAudioBitSizeFilter : public PAudioAttributeFilter
{
	DECLARE_CMCLASS (PAudioBitSizeFilter, PAudioAttributeFilter)
public:
	PAudioBitSizeFilter ();
	PAudioBitSizeFilter (const PAudioBitSizeFilter& other)
	: PAudioAttributeFilter (other), referenceBits (other.referenceBits)
	{
		copyValuesFrom (other);
	}
	bool matches (CmObject* object) override;
	UView* createView (const URect& rect) override;
	int32 getKind () const override { return kBitSize; }
	void setSearching (bool searching) override;

private:
	int32 referenceBits = 0;
};

class PAudioChannelFilter : public PAudioAttributeFilter
{
	DECLARE_CMCLASS (PAudioChannelFilter, PAudioAttributeFilter)
public:
	PAudioChannelFilter ();
	PAudioChannelFilter (const PAudioChannelFilter& other) : PAudioAttributeFilter (other) { copyValuesFrom (other); }
	bool matches (CmObject* object) override;
	UView* createView (const URect& rect) override;
	int32 getKind () const override { return kChannels; }
};

class PAudioFreqzencyFilter : public PAudioAttributeFilter
{
	DECLARE_CMCLASS (PAudioFreqzencyFilter, PAudioAttributeFilter)
public:
	PAudioFreqzencyFilter ();
	PAudioFreqzencyFilter (const PAudioFreqzencyFilter& other) : PAudioAttributeFilter (other) { copyValuesFrom (other); }
	bool matches (CmObject* object) override;
	UView* createView (const URect& rect) override;
	int32 getKind () const override { return kSampleRate; }
	void setSearching (bool searching) override;
	void updateFrom (CmObject* sender, int32 message) override;

	/** The rates of the sample-rate menu (tag = rate; "Other" is 0). */
	static const std::vector<int32>& menuRates ();

protected:
	void applyEnabling () override;
};

class PAudioDateFilter : public PAudioAttributeFilter
{
	DECLARE_CMCLASS (PAudioDateFilter, PAudioAttributeFilter)
public:
	enum Nominal : int32 { kToday, kYesterday, kLastWeek, kLastMonth, kLastYear, kAtDate, kAfterDate, kBeforeDate };

	PAudioDateFilter ();
	PAudioDateFilter (const PAudioDateFilter& other)
	: PAudioAttributeFilter (other), referenceDay (other.referenceDay)
	{
		copyValuesFrom (other);
	}
	bool matches (CmObject* object) override;
	UView* createView (const URect& rect) override;
	int32 getKind () const override { return kDate; }
	void setSearching (bool searching) override;
	void updateFrom (CmObject* sender, int32 message) override;

	/** The day number of a time in seconds since the epoch, in local time. */
	static uint32 dayOf (std::time_t seconds);
	/** Tests set "today" (0: the clock's).
	 * The program leaves it unset: without it today is the clock's. */
	static void setToday (uint32 dayNumber);

protected:
	void applyEnabling () override;

private:
	uint32 referenceDay = 0;
};

/** The filters of one search (each counted). Accepts when every filter does;
 * an empty list accepts everything. Any thread once built. */
class PMediaFilter : public CmObject
{
	DECLARE_CMCLASS (PMediaFilter, CmObject)
public:
	PMediaFilter () = default;
	PMediaFilter (const PMediaFilter& other);
	~PMediaFilter () override;

	/** Adds a reference of its own. */
	void add (PAudioAttributeFilter* filter);
	int32 count () const { return int32 (filters.size ()); }
	PAudioAttributeFilter* at (int32 index) const { return filters[size_t (index)]; }
	bool matchesName (const char16* text) const;
	bool matches (CmObject* object) const;
	/** setSearching on every filter. Main thread. */
	void setSearching (bool searching) const;

private:
	std::vector<PAudioAttributeFilter*> filters;
};
