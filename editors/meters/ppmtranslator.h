// Peak meter translators: the scales of every level meter. A meter type is a
// scale (0 to 10 the standard scales: digital, DIN, EBU, British, Nordic,
// K-20, K-14, K-12, channel, and the two fader scales; 1000 to 1003 fast
// copies of 0, 8, 9 and 10). A meter level is the fraction of the meter's
// length, 0 at the bottom (silence) and 1 at the top (full scale).
//
// PeakMeterTranslator holds the standard scales as closed forms and as
// sorted amplitude tables (500 entries each, searched on one side of the
// middle with one straight-line interpolation). PeakMeterTranslatorFast holds
// the fast scales as 3000-entry tables indexed by a piecewise linear warp of
// the amplitude: no search, no logarithm, the form meters use on every
// refresh. The free meter scale functions send a type to the right shared
// instance.
//
// Threads: the shared instances are made at start-up (the hook
// "PeakMeterTranslator"), else on first use, on the main thread,
// and released at exit with the registered singletons. The tables are
// built at construction (and by setTableSize) and only read afterwards, so
// the conversions of a made translator run on any thread, take no lock and
// allocate nothing; the setters and the mark labels (one shared buffer)
// belong to the main thread.
#pragma once

#include "core/fobject.h"

class IVolumeHelper;

//------------------------------------------------------------------------
/** The standard scales, types 0 to 10. Levels are doubles from 0 (bottom)
 * to 1 (top); dB without a scale are dBFS; an alignment of 0, 1 or 2 reads
 * types 1 to 4 with 0, 2 or 6 dB of headroom. Setters answer 1 for a
 * refused argument (nothing changes), else 0 after notifying (message 1). */
class IPpmTranslator : public FUnknown
{
public:
	virtual int32 getTableSize () const = 0;
	virtual int32 setTableSize (int32 size) = 0;
	virtual double levelFromDb (double dB) const = 0;
	virtual double levelFromAmplitude (double amplitude) const = 0;
	virtual double levelFromDbFor (int32 type, int32 alignment, double dB) const = 0;
	virtual double levelFromAmplitudeFor (int32 type, int32 alignment, double amplitude) const = 0;
	virtual double calcLevelFromDb (double dB) const = 0;
	virtual double calcLevelFromAmplitude (double amplitude) const = 0;
	virtual double calcLevelFromDbFor (int32 type, int32 alignment, double dB) const = 0;
	virtual double calcLevelFromAmplitudeFor (int32 type, int32 alignment, double amplitude) const = 0;
	virtual double readingFromDb (double dB) const = 0;
	virtual double readingFromDbFor (int32 type, int32 alignment, double dB) const = 0;
	virtual double readingFromLevel (double level) const = 0;
	virtual double readingFromLevelFor (int32 type, double level) const = 0;
	virtual double dbFromReading (int32 type, int32 alignment, double reading) const = 0;
	virtual int32 setMeterType (int32 type) = 0;
	virtual int32 getMeterType () const = 0;
	virtual int32 setAlignment (int32 alignment) = 0;
	virtual int32 getAlignment () const = 0;
	virtual int32 getScaleMarkCount (int32 type) const = 0;
	/** The label (valid until the next call of any translator's
	 * getScaleMark); null, level 0 and emphasis 0 for an index outside. */
	virtual const char8* getScaleMark (double& level, uint8& emphasis, int32 type, int32 index) const = 0;
	virtual int32 getZoneCount (int32 type) const = 0;
	/** 0, or 1 for an index outside (both levels then 0). */
	virtual int32 getZone (double& fromLevel, double& toLevel, int32& kind, int32 type, int32 index) const = 0;
	virtual float rise (float step, float input, float previous) const = 0;
	virtual float fallback (float step, float value) const = 0;
	virtual float slowFallback (float step, float value) const = 0;
	virtual float getPeakHoldTime () const = 0;
	virtual float riseFor (int32 type, float step, float input, float previous) const = 0;
	virtual float fallbackByType (float step, float value) const = 0;
	virtual float slowFallbackByType (float step, float value) const = 0;
	virtual float getPeakHoldTimeFor (int32 type) const = 0;

	static constexpr FUID iid{0xF1EF594E, 0xA8AC415D, 0x9FBEA250, 0x75232C61};

protected:
	~IPpmTranslator () = default;
};

//------------------------------------------------------------------------
/** The fast scales, types 1000 to 1003 (any other type reads as 1000 where
 * an operation takes a type). */
class IPpmTranslatorFast : public FUnknown
{
public:
	virtual double levelFromDb (double dB) const = 0;
	virtual double levelFromDbFor (int32 type, double dB) const = 0;
	virtual double levelFromAmplitude (double amplitude) const = 0;
	virtual double levelFromAmplitudeFor (int32 type, double amplitude) const = 0;
	virtual double dbFromLevel (double level) const = 0;
	/** Minus infinity at or below the bottom of the table: callers that
	 * print it treat it as silence. */
	virtual double dbFromLevelFor (int32 type, double level) const = 0;
	virtual int32 setMeterType (int32 type) = 0;
	virtual int32 getMeterType () const = 0;
	virtual int32 getScaleMarkCount (int32 type) const = 0;
	virtual const char8* getScaleMark (double& level, uint8& emphasis, int32 type, int32 index) const = 0;
	virtual int32 getZoneCount (int32 type) const = 0;
	virtual int32 getZone (double& fromLevel, double& toLevel, int32& kind, int32 type, int32 index) const = 0;

	static constexpr FUID iid{0x50295406, 0xB39641EF, 0xBE60917A, 0x73DF3A6E};

protected:
	~IPpmTranslatorFast () = default;
};

//------------------------------------------------------------------------
class PeakMeterTranslator : public FObject, public IPpmTranslator
{
public:
	static constexpr int32 kNumTypes = 11;
	static constexpr int32 kDefaultTableSize = 500;
	/** The reading of silence. */
	static constexpr double kSilence = -10000000000.0;

	/** Type 0, alignment 0, tables of 500 entries; takes the process-wide
	 * volume helper (types 9 and 10 read as silence without one). */
	PeakMeterTranslator ();
	~PeakMeterTranslator () override;
	PeakMeterTranslator (const PeakMeterTranslator&) = delete;
	PeakMeterTranslator& operator= (const PeakMeterTranslator&) = delete;

	/** The shared instance, made on first use; null once the singletons
	 * were released. Main thread (the first call). */
	static PeakMeterTranslator* instance ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	int32 getTableSize () const override { return tableSize; }
	int32 setTableSize (int32 size) override;
	double levelFromDb (double dB) const override;
	double levelFromAmplitude (double amplitude) const override;
	double levelFromDbFor (int32 type, int32 alignment, double dB) const override;
	double levelFromAmplitudeFor (int32 type, int32 alignment, double amplitude) const override;
	double calcLevelFromDb (double dB) const override;
	double calcLevelFromAmplitude (double amplitude) const override;
	double calcLevelFromDbFor (int32 type, int32 alignment, double dB) const override;
	double calcLevelFromAmplitudeFor (int32 type, int32 alignment, double amplitude) const override;
	double readingFromDb (double dB) const override;
	double readingFromDbFor (int32 type, int32 alignment, double dB) const override;
	double readingFromLevel (double level) const override;
	double readingFromLevelFor (int32 type, double level) const override;
	double dbFromReading (int32 type, int32 alignment, double reading) const override;
	int32 setMeterType (int32 type) override;
	int32 getMeterType () const override { return meterType; }
	int32 setAlignment (int32 alignment) override;
	int32 getAlignment () const override { return alignment; }
	int32 getScaleMarkCount (int32 type) const override;
	const char8* getScaleMark (double& level, uint8& emphasis, int32 type, int32 index) const override;
	int32 getZoneCount (int32 type) const override;
	int32 getZone (double& fromLevel, double& toLevel, int32& kind, int32 type, int32 index) const override;
	float rise (float step, float input, float previous) const override;
	float fallback (float step, float value) const override;
	float slowFallback (float step, float value) const override;
	float getPeakHoldTime () const override { return peakHoldTime; }
	float riseFor (int32 type, float step, float input, float previous) const override;
	float fallbackByType (float step, float value) const override;
	float slowFallbackByType (float step, float value) const override;
	float getPeakHoldTimeFor (int32 type) const override;

	/** The closed-form level of x dBFS on a standard type (type 0's formula
	 * outside 1 to 10); the volume helper serves types 9 and 10. */
	static double closedLevel (const IVolumeHelper* helper, int32 type, int32 alignment, double dB);
	/** The reading at a level on a standard type (type 0's outside 1 to 10). */
	static double closedReading (const IVolumeHelper* helper, int32 type, double level);
	/** The table entry (amplitude) of a type at a level. */
	float tableEntry (int32 type, int32 index) const;
	float getInputScale () const { return inputScale; }
	float getFallbackCoefficient () const { return fallbackCoefficient; }
	float getRiseRate () const { return riseRate; }
	float getSlowFallbackCoefficient () const { return slowFallbackCoefficient; }
	const IVolumeHelper* getVolumeHelper () const { return volumeHelper; }

private:
	bool typeChosen = false;
	int32 meterType = 0;
	int32 alignment = 0;
	int32 tableSize = kDefaultTableSize;
	double maxIndex = kDefaultTableSize - 1;
	double levelStep = 1.0 / (kDefaultTableSize - 1);
	float inputScale = 1.0f;
	IVolumeHelper* volumeHelper = nullptr; ///< counted
	float fallbackCoefficient = 0;
	float riseRate = 0;
	float slowFallbackCoefficient = 0;
	float peakHoldTime = 0;
	float* tables[kNumTypes] = {};
	const float* currentTable = nullptr;
	float splitValues[kNumTypes] = {};
	float currentSplit = 0;

	void buildTables ();
	void freeTables ();
	void chooseType (int32 type);
	double searchTable (const float* table, float split, double amplitude) const;
};

//------------------------------------------------------------------------
class PeakMeterTranslatorFast : public FObject, public IPpmTranslatorFast
{
public:
	static constexpr int32 kFirstType = 1000;
	static constexpr int32 kNumTypes = 4;
	static constexpr int32 kTableSize = 3000;

	/** Type 1001; builds the four tables from the shared standard
	 * translator's volume helper (made first when needed). */
	PeakMeterTranslatorFast ();
	~PeakMeterTranslatorFast () override;
	PeakMeterTranslatorFast (const PeakMeterTranslatorFast&) = delete;
	PeakMeterTranslatorFast& operator= (const PeakMeterTranslatorFast&) = delete;

	/** The shared instance, made on first use; null once the singletons
	 * were released. Main thread (the first call). */
	static PeakMeterTranslatorFast* instance ();

	tresult queryInterface (const TUID iid, void** obj) override;
	uint32 addRef () override { return FObject::addRef (); }
	uint32 release () override { return FObject::release (); }

	double levelFromDb (double dB) const override;
	double levelFromDbFor (int32 type, double dB) const override;
	double levelFromAmplitude (double amplitude) const override;
	double levelFromAmplitudeFor (int32 type, double amplitude) const override;
	double dbFromLevel (double level) const override;
	double dbFromLevelFor (int32 type, double level) const override;
	int32 setMeterType (int32 type) override;
	int32 getMeterType () const override { return meterType; }
	int32 getScaleMarkCount (int32 type) const override;
	const char8* getScaleMark (double& level, uint8& emphasis, int32 type, int32 index) const override;
	int32 getZoneCount (int32 type) const override;
	int32 getZone (double& fromLevel, double& toLevel, int32& kind, int32 type, int32 index) const override;

	/** Levels of a block of amplitudes on one type (the meters' refresh):
	 * the lookup of levelFromAmplitudeFor for each. Any thread; no lock, no
	 * allocation, no system call. */
	void levelsFromAmplitudes (int32 type, const float* amplitudes, float* levels, int32 count) const;

	/** The warp of an amplitude relative to the top of the scale, and back. */
	static double warp (double amplitude);
	static double unwarp (double warped);

private:
	int32 meterType = 1001;
	double maxIndex = kTableSize - 1;
	double indexStep = 1.0 / (kTableSize - 1);
	float inputScale = 1.0f;
	float* tables[kNumTypes] = {};
	const float* currentTable = nullptr;

	static int32 slotOf (int32 type);
	double lookup (int32 slot, float scale, double amplitude) const;
};

//------------------------------------------------------------------------
// Meter scale functions: types below 1000 go to the shared standard
// translator (alignment 0), the others to the shared fast one. A negative
// type, or no shared instance, gives 0 or null and writes no output
// (meterGetZone then answers 1). Main thread.
double meterDbFromReading (int32 type, double reading);
int32 meterGetZone (double& fromLevel, double& toLevel, int32& kind, int32 type, int32 index);
int32 meterGetZoneCount (int32 type);
const char8* meterGetScaleMark (double& level, uint8& emphasis, int32 type, int32 index);
int32 meterGetScaleMarkCount (int32 type);
double meterReadingFromLevel (int32 type, double level);
float meterLevelFromAmplitude (int32 type, double amplitude);
double meterLevelFromDb (int32 type, double dB);
