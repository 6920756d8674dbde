// The link between a device node of the studio's device tree and the editor
// object that serves it.
//
// A PMidiEditorAssociation remembers its node twice: by pointer (not
// counted; the association is the node's dependent) and by the node's path
// in the device tree. When the node goes (a reload of the device tree) the
// pointer is forgotten and the path stays, so resolveNode finds the node of
// the reloaded tree at the same place. The path is the only stored field
// ("NodePathID").
//
// For the node's device the association tells the MIDI inputs when the link
// changes ("UpdateAudioChannelAssociation" through every connection),
// collects the device's MIDI inputs, applies "SoloOn" and "SoloOff" to mixer
// channels through the solo manager (a "SoloOff" first asks every connected
// source to count itself in "SoloCount": with another source still holding
// the solo nothing is released) and opens the node's window.
//
// Every association (but a clone) is in one process-wide list from
// construction to destruction; findEditorForDevice walks it. Main thread
// only.
#pragma once

#include "objects/cmobject.h"
#include "core/fstring.h"

class CmContainer;
class FMessage;
class PDeviceNode;

class PMidiEditorAssociation : public CmObject
{
public:
	DECLARE_CMCLASS (PMidiEditorAssociation, CmObject)

	/** Empty; joins the process-wide list. */
	PMidiEditorAssociation ();
	/** The same node, path and editor, outside the list and not depending on
	 * the node; the node may go first, so the copy never touches it again
	 * (neither to detach from it nor to tell its inputs). */
	PMidiEditorAssociation (const PMidiEditorAssociation& other);
	PMidiEditorAssociation& operator= (const PMidiEditorAssociation&) = delete;
	/** Leaves the list and forgets its node (whose MIDI inputs hear it). */
	~PMidiEditorAssociation () override;

	/** Links the node (null unlinks). With updatePath the path is the new
	 * node's identifier path (empty without a node); with notify the old and
	 * then the new node's MIDI inputs hear of it. */
	void setNode (PDeviceNode* node, bool updatePath, bool notify);
	/** The other's node, path updated, both told. */
	void assign (const PMidiEditorAssociation& other);
	/** Forgets node and path; the old node's MIDI inputs hear of it. */
	void clear ();

	/** The linked node; without one, the node at the path in the studio's
	 * device tree, which is then linked (and its MIDI inputs told). */
	PDeviceNode* resolveNode ();
	PDeviceNode* getNode () const { return node; }
	const String& getNodePath () const { return nodePath; }

	/** Same non-null node, or this path not empty and equal to the other's
	 * (case-sensitive). */
	bool matches (const PMidiEditorAssociation& other) const;

	void setEditor (FUnknown* value) { editor = value; }
	FUnknown* getEditor () const { return editor; }
	/** The editor of the first listed association whose resolved node is
	 * the object's device and that has an editor; null otherwise. */
	static FUnknown* findEditorForDevice (CmObject* object);
	static int32 countAssociations ();

	/** Sends "UpdateAudioChannelAssociation" through every MIDI input of the
	 * node's device to what is connected to it. */
	static void notifyMidiInputs (PDeviceNode* node);
	/** Appends the resolved node's device's MIDI inputs to list. */
	void collectMidiPorts (CmContainer& list);
	/** "SoloOn" / "SoloOff" with a non-empty container of channels; true
	 * when the message was one of them. */
	bool handleSoloMessage (FMessage* message, CmContainer* channels);

	/** The resolved node's display name; empty without one. */
	String getNodeName ();
	/** Opens the resolved node's window; false without node or tree. */
	bool openNodeWindow ();

	void updateFrom (CmObject* sender, int32 message) override;
	/** "NodePathID". */
	bool storeAttributes (FAttributes& attributes) override;
	/** Reads the path (absent: empty); no node until resolveNode. True. */
	bool loadAttributes (FAttributes& attributes) override;

private:
	PDeviceNode* node = nullptr; ///< not counted; this is its dependent
	String nodePath;
	FUnknown* editor = nullptr; ///< not counted
	bool listed = false;
	bool dependent = false; ///< this is the node's dependent (a copy is not)

	/** Forgets the node; the node when this was its dependent, else null. */
	PDeviceNode* unlink ();
};
