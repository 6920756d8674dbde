// The result of a pitch analysis: pitch marks (sample positions with a
// period length and a tonality) and the analyzer's information, kept as
// analysis data of a clip and created by analysis components through the
// component registry ("Audio Analysis Data", "PSOLA PitchMarks").
#pragma once

#include "core/ipersistent.h"
#include "objects/cmobject.h"

#include <vector>

class FAttributes;

/** One mark; all seven values count for equality, three are stored. */
struct PitchMark
{
	int64 position = 0;
	float length = 0;
	float second = 0;
	float tonality = 0;
	float further[3] = {};
	bool operator== (const PitchMark&) const = default;
};

/** Reading the marks. Operations keep this order. */
class IPitchMarks : public FUnknown
{
public:
	virtual int32 getCount () = 0;
	/** The mark, or null past the count. */
	virtual const PitchMark* getMark (int32 index) = 0;
	/** The index of the mark nearest to the position from start on, or -1. */
	virtual int32 findNearest (int64 position, int32 start) = 0;

	static constexpr FUID iid{0x87D4455A, 0x0953404B, 0xB9449B35, 0x0E2AC1BF};

protected:
	~IPitchMarks () = default;
};

/** Analysis data kept with audio. Operations keep this order. */
class IAnalysisData : public FUnknown
{
public:
	virtual const char8* getDataName () = 0;
	/** The analyzer's information (no reference added). */
	virtual IAttributes* getAnalyzerInfo () = 0;

	static constexpr FUID iid{0xF0F6F585, 0x52B94425, 0xB9AD2D04, 0x7B3781B6};

protected:
	~IAnalysisData () = default;
};

/** Main thread, or the analysis component's own thread while it fills a
 * list nobody else holds yet. */
class PPitchMarkList : public CmObject, public IPitchMarks, public IPersistent, public IAnalysisData
{
public:
	DECLARE_FCLASS (PPitchMarkList, CmObject)
	const MetaClass* getClassInfo () const override { return &metaClass; }
	PPitchMarkList* clone () const override { return new PPitchMarkList (*this); }

	/** The component's class ID. */
	static constexpr FUID kClassID{0x4DF84B4D, 0xC1234352, 0x8791045E, 0x07BBCA23};

	PPitchMarkList ();
	/** The marks and a copy of the analyzer's information. */
	PPitchMarkList (const PPitchMarkList& other);
	~PPitchMarkList () override;
	PPitchMarkList& operator= (const PPitchMarkList&) = delete;

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return CmObject::addRef (); }
	uint32 release () override { return CmObject::release (); }

	/** Same class, same marks in every value. */
	bool isEqual (const CmObject* other) const override;
	/** int32 count, the positions and lengths, the tonalities, then the
	 * analyzer's set in its binary attribute form (version 3). */
	bool store (FArchive& archive) override;
	/** Reads version 1 to 3; a count of 0 or less, or one the stream cannot
	 * hold, fails before anything is allocated. */
	bool load (FArchive& archive) override;
	/** Sub-lists "PitchMark" and "analyzerInfo". */
	bool storeAttributes (FAttributes& attributes) override;
	bool loadAttributes (FAttributes& attributes) override;

	// IPitchMarks
	int32 getCount () override { return int32 (marks.size ()); }
	const PitchMark* getMark (int32 index) override;
	int32 findNearest (int64 position, int32 start) override;
	// IPersistent
	tresult getClassID (char* uid) override;
	/** Queued "PitchMark" sets ("position", "length", "tonality"), then
	 * "analyzerInfo". */
	tresult saveAttributes (IAttributes* attributes) override;
	tresult loadAttributes (IAttributes* attributes) override;
	// IAnalysisData
	const char8* getDataName () override { return "OLA src segments"; }
	IAttributes* getAnalyzerInfo () override;

	void addMark (const PitchMark& mark) { marks.push_back (mark); }
	/** Keeps the first n marks when shrinking. */
	void setCapacity (int32 n);
	/** Copies the set into the analyzer's information. */
	void setAnalyzerInfo (FAttributes& info);

	/** The start-up hook "PPitchMarkList" registers the component. */
	static bool registerComponent ();

private:
	std::vector<PitchMark> marks;
	FAttributes* analyzerInfo;
};
