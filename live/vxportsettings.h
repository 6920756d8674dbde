// The port setup of the live edition. VXPortSettingsController is the
// "portSetup" sub-controller of the main window and the settings dialog: it
// binds the output mode (multitrack or stereo) to the port handler, shows
// whether the transport records, and builds the port matrix ("portMatrix"):
// the system audio ports, "Input Ports" left and "Output Ports" right, with
// a "Use" box each. VXPortMatrixDef feeds that matrix: a click on "Use"
// turns a port on or off (in stereo mode an output click picks the stereo
// pair) and the buses are rebuilt at once, inside one graph edit.
//
// Main thread only.
#pragma once

#include "devices/ports/pportregistry.h"
#include "ui/controllers/fcontroller.h"
#include "ui/controllers/uvaluecontainer.h"
#include "ui/controls/umatrixview.h"

#include "core/iptr.h"

#include <string>
#include <vector>

class PPort;
class UColumnList;

/** Rows of the system audio ports: recording inputs on the left, playback
 * outputs on the right (hidden ones too), each side in device order. */
class VXPortMatrixDef : public UMatrixDef, public IPortRegistryNotification
{
public:
	DECLARE_ABSTRACT_CMCLASS (VXPortMatrixDef, UMatrixDef)

	enum Columns : int32
	{
		kInNumber = 0,
		kInName = 1,
		kInUse = 2,
		kSpacer = 3,
		kOutNumber = 4,
		kOutName = 5,
		kOutUse = 6,
	};

	/** Hears the port registry. */
	VXPortMatrixDef ();
	/** Stops hearing it and withdraws its posted messages. */
	~VXPortMatrixDef () override;
	VXPortMatrixDef (const VXPortMatrixDef&) = delete;

	/** With a view the lists are refilled. */
	void setView (UMatrixView* newView) override;
	/** "UpdatePortLists": the lists anew and a redraw. */
	int32 handleMessage (FMessage* message) override;
	/** System audio ports: 100 posts "UpdatePortLists" (one at a time);
	 * other codes redraw. */
	void portChanged (IPort* port, int32 code) override;

	void updatePortLists ();
	int32 countInputs () const { return int32 (inPorts.size ()); }
	int32 countOutputs () const { return int32 (outPorts.size ()); }
	PPort* getInput (int32 row) const;
	PPort* getOutput (int32 row) const;
	/** The "#" text of a port in its list: 1 + the connected ports above it;
	 * empty for a port without a connection. */
	static void numberText (const std::vector<IPtr<PPort>>& list, int32 row, String& text);

	// ---- UMatrixDef ----
	void drawCell (UDrawPort& port, const URect& cell, int32 column, int32 row) override;
	/** "Use" columns only (2 inputs, 6 outputs): see onCellClick. */
	bool cellClicked (int32 row, int32 column, bool inside) override;
	/** The selection's colour: the skin's "portSelectColor", else the
	 * built-in colour 6. */
	void setupColors () override;

	/** A click on a "Use" box: the port (and, but for outputs in stereo
	 * mode, every other selected row of the same side whose state differs)
	 * used or not, then the buses rebuilt in one graph edit. 1 when it
	 * acted, 0 for other columns and empty cells. */
	int32 onCellClick (int32 column, int32 row);
	/** The words a click on a "Use" box is refused in while a take records:
	 * a track's refused input change's for an input port. */
	static std::u16string describeRefusedWhileRecording (const PPort& port, bool input);
	/** How long the refusal shows (as a track's refused input change). */
	static constexpr int32 kRefusalToldMilliseconds = 8000;

private:
	/** While the deck records: the click changes nothing, told once a
	 * recording (tellHostTransient); true. False otherwise. */
	bool refuseWhileRecording (const PPort& port, bool input);
	bool refusalTold = false;
	std::vector<IPtr<PPort>> inPorts;
	std::vector<IPtr<PPort>> outPorts;
	bool listening = false;
};

class VXPortSettingsController : public FController
{
public:
	DECLARE_ABSTRACT_CMCLASS (VXPortSettingsController, FController)

	enum Tags : int32
	{
		kOutputMode = 100,
		kMultiTrackMode = 101,
		kStereoMode = 102,
	};
	/** Row height of the matrix. */
	static constexpr int32 kRowHeight = 16;
	static constexpr uint64 kMatrixStyle = 0x40210086;

	/** The values, filled from the port handler, and the transport device's
	 * "record" as "isRecording" when it has one; a dependent of the handler. */
	VXPortSettingsController ();
	~VXPortSettingsController () override;
	VXPortSettingsController (const VXPortSettingsController&) = delete;

	UValue* findValue (const char8* name) override { return values.findValue (name); }
	UValueContainer& getValues () { return values; }
	/** "portMatrix": a matrix view of a new VXPortMatrixDef. */
	CmObject* createView (CmObject* element, CmObject* description) override;
	/** The handler changed: the values follow; a user change of a mode
	 * value sets the handler's mode and rebuilds the buses. */
	void updateFrom (CmObject* sender, int32 message) override;
	void update (FUnknown* changed, int32 message) override;

	void refreshValues ();
	/** The columns: "#", "Input Ports", "Use", spacer, "#", "Output Ports", "Use". */
	static UColumnList* createPortColumns ();
	/** The matrix view in the rectangle (its right edge moved to fit the
	 * columns); the caller's reference. */
	static UMatrixView* createPortMatrix (const URect& rect);

private:
	UValueContainer values;
	bool refreshing = false;
};
