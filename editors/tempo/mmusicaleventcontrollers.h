// The info-line and inspector controllers of the musical tracks' events,
// found in the component registry by the event's class:
// - MSignatureEventController: a signature's bar (in the user's numbering)
//   and its numerator/denominator; a new signature is one step "Modify
//   Signature", a new bar one step "Move Signature" that moves every
//   selected signature by the same bars without two sharing a bar;
// - MTempoEventController: the info line's values and the tempo ("value")
//   and its type ("type": Jump or Ramp), steps "Modify Tempo" and "Change
//   Tempo Type";
// - MMarkerEventController: the info line's values and the marker's ID
//   ("id", 1 to 10000), one step "Set ID" that takes a free ID or swaps it
//   with the marker holding it; "zerolength" and "displayOnly" tell the
//   skin what to show.
// Main thread.
#pragma once

#include "model/data/meventcontroller.h"

class MTimeSignatureEvent;
class TSignatureValue;
class TTempoValue;
class UIntValue;
class UStringListValue;

class MSignatureEventController : public MEventController
{
public:
	DECLARE_CMCLASS (MSignatureEventController, MEventController)

	enum Tags : int32
	{
		kAllValues = 141414,
		kBar = 141425,
		kSignature = 141426,
	};

	MSignatureEventController ();
	MSignatureEventController (MEvent* event, MContext* context);
	MSignatureEventController (const MSignatureEventController& other);
	~MSignatureEventController () override;

	/** "bar" and "signature"; null for other names. */
	UValue* findValue (const char8* name) override;
	/** An edit of "bar" or "signature" becomes one step; a change of the
	 * signature track refreshes both. */
	void updateFrom (CmObject* sender, int32 message) override;
	void setContext (MContext* newContext) override;
	/** The selection and the editor's unit (both borrowed). */
	void setSelection (GSelection* selection, MEditUnit* unit) override;
	bool isSelectionMode () const override { return editUnit != nullptr; }
	/** The skin's "SignatureEventInfoView". */
	CmObject* createTemplateView () override;
	/** "bar" by bars, "signature" by its numerator. */
	void stepValue (const char8* name, int32 steps) override;

	/** The signature shown (the selection's first in selection mode). */
	bool getShown (MTimeSignatureEvent*& shown, MContext*& shownContext) const;
	/** Fills both values from the shown signature. */
	void refresh ();
	/** Moves the shown signature (and every other selected one by as many
	 * bars) to the model bar; one step "Move Signature". False when
	 * nothing moved. */
	bool moveToBar (int64 bar);

	/** The start-up hook "MSignatureEventController": "EventController"
	 * and "MultiEventController" for "MTimeSignatureEvent". */
	static bool registerComponents ();

private:
	IPtr<UIntValue> barValue;
	IPtr<TSignatureValue> signatureValue;
	GSelection* selection = nullptr; ///< borrowed
	MEditUnit* editUnit = nullptr;   ///< borrowed
	/** The track's data node, a dependent of it while set. Held: the
	 * update handler keeps dependents by address, so a node that went while
	 * watched would hand its changes on to this controller from the next
	 * object made at its address. */
	IPtr<FObject> watchedNode;
	bool editing = false;

	void ensureValues ();
	void watchTrack ();
	void unwatchTrack ();
	bool applySignature ();
};

class MTempoEventController : public MEventInfoController
{
public:
	DECLARE_CMCLASS (MTempoEventController, MEventInfoController)

	enum Tags : int32
	{
		kTempo = 141424,
		kType = 141425,
	};

	/** Selection mode; the view name "TempoEventInfoView". */
	MTempoEventController ();
	MTempoEventController (MEvent* event, MContext* context);
	/** The copy makes its own values. */
	MTempoEventController (const MTempoEventController& other);
	~MTempoEventController () override;

	/** "value" and "type" besides the info line's. */
	UValue* findValue (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
	const char16* getCommandTitle (int32 tag) override;
	void updateValues (int32 tag, MEvent* event, MContext* context) override;
	MCommand* createCommand (int32 tag, MEvent* event, MContext* context, bool& refused, bool& done, MEvent* reference,
	                         MContext* referenceContext) override;
	/** True exactly for "valueTypeDiscrete". */
	static bool getProperty (const char8* name);
	bool testCondition (const char8* name) override { return getProperty (name); }

	/** The start-up hook "MTempoEventController"; also the tempo track's
	 * "Inspector View" ("TempoTrackInspectorView"). */
	static bool registerComponents ();

private:
	IPtr<TTempoValue> tempoValue;
	IPtr<UStringListValue> typeValue;
};

class MMarkerEventController : public MEventInfoController
{
public:
	DECLARE_CMCLASS (MMarkerEventController, MEventInfoController)

	static constexpr int32 kId = 141424;

	/** Selection mode; the view name "MarkerInfoView". */
	MMarkerEventController ();
	MMarkerEventController (MEvent* event, MContext* context);
	/** The copy makes its own ID value. */
	MMarkerEventController (const MMarkerEventController& other);
	~MMarkerEventController () override;

	UValue* findValue (const char8* name) override;
	void updateFrom (CmObject* sender, int32 message) override;
	const char16* getCommandTitle (int32 tag) override;
	/** Only the shown marker changes its ID. */
	bool isSingleEventTag (int32 tag) override { return tag == kId; }
	void updateValues (int32 tag, MEvent* event, MContext* context) override;
	MCommand* createCommand (int32 tag, MEvent* event, MContext* context, bool& refused, bool& done, MEvent* reference,
	                         MContext* referenceContext) override;
	/** "zerolength": the shown marker is a position marker; "displayOnly":
	 * it cannot move; else false. */
	bool getProperty (const char8* name);
	/** The properties as conditions of the skin ("zerolength", "displayOnly"). */
	bool testCondition (const char8* name) override { return getProperty (name); }

	/** The start-up hook "MMarkerEventController". */
	static bool registerComponents ();

private:
	IPtr<UIntValue> idValue;
};
