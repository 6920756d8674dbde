// Note expressions of a hosted instrument as the editors see them: the
// questions a MIDI input answers for its plug-in's event bus
// (INoteExpressionInfo, IKeyswitchInfo: the plug-in's types, ranges and
// texts per channel), and KpxNoteExpressionValue, the user-interface value
// of one note-expression type of one channel of such an input. The value
// takes its range, default, step, display text and text entry from the
// plug-in through those answers; KpxNoteExpressionPitchValue is the tuning
// type's (steps of a semitone, fine steps of a cent).
//
// The value's float is the plain value on its range (0 to the step count
// of a stepped type, 0 to 32767 for a continuous one, 0 to 127 without a
// plug-in); the plug-in's own scale is normalized.
//
// Main thread, like every value; the values never talk to the audio thread.
#pragma once

#include "plugins/sdk/kpxinterfaces.h"
#include "values/ufloatvalue.h"

/** The note-expression questions of one event bus of a hosted instrument,
 * per MIDI channel. Without a plug-in answer: counts 0, the rest false. */
class INoteExpressionInfo : public FUnknown
{
public:
	virtual int32 getNoteExpressionCount (int16 channel) = 0;
	virtual bool getNoteExpressionInfo (int16 channel, int32 index, Kpx::NoteExpressionTypeInfo& info) = 0;
	/** The plug-in's text of a normalized value of the type. */
	virtual bool getNoteExpressionStringByValue (int16 channel, uint32 typeId, double normalized,
	                                             String& text) = 0;
	/** The normalized value the plug-in reads from a text of the type. */
	virtual bool getNoteExpressionValueByString (int16 channel, uint32 typeId, const char16* text,
	                                             double& normalized) = 0;
	/** The information of the type with this identifier (its index out). */
	virtual bool findNoteExpressionInfo (int16 channel, uint32 typeId, Kpx::NoteExpressionTypeInfo& info,
	                                     int32* index) = 0;

	static constexpr FUID iid{0x8A497737, 0xD85B498B, 0xA17D0EC2, 0x3D64D4F9};

protected:
	~INoteExpressionInfo () = default;
};

/** The key-switch questions of one event bus, per MIDI channel. */
class IKeyswitchInfo : public FUnknown
{
public:
	virtual int32 getKeyswitchCount (int16 channel) = 0;
	virtual bool getKeyswitchInfo (int16 channel, int32 index, Kpx::KeyswitchInfo& info) = 0;

	static constexpr FUID iid{0xF8A31976, 0xE6044BA5, 0x970622E8, 0x047420B3};

protected:
	~IKeyswitchInfo () = default;
};

class KpxNoteExpressionValue : public UFloatDefValue
{
public:
	DECLARE_CMCLASS (KpxNoteExpressionValue, UFloatDefValue)

	/** The factory form: no plug-in, range 0 to 127, empty texts. */
	KpxNoteExpressionValue ();
	/** The type at typeIndex of the channel, read through info (borrowed:
	 * the MIDI input that keeps the value). */
	KpxNoteExpressionValue (INoteExpressionInfo* info, int16 channel, int32 typeIndex);
	KpxNoteExpressionValue (const KpxNoteExpressionValue& other) = default;

	const Kpx::NoteExpressionTypeInfo& getTypeInfo () const { return typeInfo; }
	uint32 getTypeId () const { return typeInfo.typeId; }
	const String& getTitle () const { return title; }
	const String& getUnits () const { return units; }
	int16 getChannel () const { return channel; }
	int32 getTypeIndex () const { return typeIndex; }
	void setShowUnits (bool on) { showUnits = on; }
	bool getShowUnits () const { return showUnits; }
	/** 1: a switch, 3: a list or a number (the range set-up's). */
	int32 getDisplayStyle () const { return displayStyle; }
	/** The MIDI input lets the value go (it is destroyed or empties its
	 * map): the value keeps its range and texts but asks nobody any more,
	 * so a control still holding it never reaches a gone input. */
	void detachInfo () { info = nullptr; }

	//--- The plug-in's scale
	/** The description's minimum and maximum (normalized); 0 and 127
	 * without a description. */
	double getScaleMinimum () const;
	double getScaleMaximum () const;
	bool isBipolar () const;

	//--- The value family
	/** Clamped to the plug-in's scale, then the range. */
	float constrainFloat (float x) override;
	void increment () override { stepBy (1); }
	void decrement () override { stepBy (-1); }
	/** The plug-in's text of the normalized value (else the number's own),
	 * " " and the units after it when they are shown. */
	void toString (String& text) override;
	/** The plug-in reads the text (normalized); else the number's own
	 * entry. With notification. */
	void fromString (const char16* text) override;
	/** 1 for a stepped type; else 327.67, fine a tenth of the current step. */
	virtual float getStepSize (bool fine);
	/** The normalized position of a plain number (through the plug-in's
	 * text of it when it reads one). */
	double normalizedFromNumber (double plain);
	/** The plain number of a normalized position (the plug-in's text of it
	 * read back as a number when it has one). */
	double plainFromNormalized (double normalized);
	/** The current value rounded to a grid of g steps a unit (g above 0),
	 * as a normalized position. */
	double roundToGrid (double g);
	/** What kind of control edits it: a number (float) for a continuous
	 * range, a stepped one (integer) otherwise. */
	int32 getValueType () override;

protected:
	INoteExpressionInfo* info = nullptr; ///< borrowed: the MIDI input outlives its values
	Kpx::NoteExpressionTypeInfo typeInfo {};
	String title;
	String units;
	int16 channel = 0;
	int32 typeIndex = 0;
	bool showUnits = false;
	bool described = false; ///< typeInfo holds the plug-in's description
	int32 displayStyle = 3;

private:
	void setUpRange ();
	void stepBy (int32 direction);
	double rangeWidth () const { return (double)max - (double)min; }
	/** The plug-in's normalized value of the current value. */
	double currentNormalized () const;
};

/** The tuning type (identifier 2): a step is a semitone, a fine step a
 * cent. Answers with the record of KpxNoteExpressionValue. */
class KpxNoteExpressionPitchValue : public KpxNoteExpressionValue
{
public:
	KpxNoteExpressionPitchValue (INoteExpressionInfo* info, int16 channel, int32 typeIndex);
	KpxNoteExpressionPitchValue (const KpxNoteExpressionPitchValue& other) = default;
	KpxNoteExpressionPitchValue* clone () const override { return new KpxNoteExpressionPitchValue (*this); }
	const char8* getClassName () const override { return "KpxNoteExpressionValue"; }
	const MetaClass* getClassInfo () const override { return &KpxNoteExpressionValue::metaClass; }

	/** (maximum - minimum) / 240; fine: a hundredth of the current step. */
	float getStepSize (bool fine) override;
};
