// The track inspector beside the project window's track list: the settings
// of one track, the selected one, in collapsible sections.
//
// The view comes from the view component "Inspector View" of the track's
// class (FComponentRegistry::createView, the track as model and its
// controller as data); audio tracks and other tracks register theirs at
// start-up (registerInspectorViews). Sections are the UExpandViews below
// the content, in view-tree order; a section's name is its storage name
// (its view title without one). Which sections are open is kept per track
// class in the section states: one sub-set per class name holding 1 (open)
// or 0 (closed) per section name, shared with the project window that
// stores it, so every track of a class shows the same sections open.
//
// The inspector answers the "Inspector" commands: "Open Next Section",
// "Open Previous Section" and "Toggle <name> Section". Its command handler
// (PInspectorCommandsHandler, in the command manager while the inspector
// lives) opens "Open <section> ID <device path>" for the shown track's
// device. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

#include <vector>

class FAttributes;
class FMessage;
class MEvent;
class MEventController;
class PInspectorInfoView;
class UBrush;
class UExpandView;

/** The inspector's entry in the command manager's handlers. */
class PInspectorCommandsHandler : public CmObject
{
public:
	DECLARE_CMCLASS (PInspectorCommandsHandler, CmObject)

	explicit PInspectorCommandsHandler (PInspectorInfoView* inspector = nullptr);
	PInspectorCommandsHandler (const PInspectorCommandsHandler& other);
	~PInspectorCommandsHandler () override;

	/** "Interpret" / "CanInterpret" of an "Inspector" command named "Open
	 * <section> ID <device path>": true while the inspector shows a track
	 * of the current project (opening the section when the path is the
	 * track's device's); names without " ID " are left to the inspector
	 * (false); no "Action": -1. */
	int32 handleMessage (FMessage* message) override;

private:
	PInspectorInfoView* inspector = nullptr; ///< borrowed
};

class PInspectorInfoView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PInspectorInfoView, UView)

	/** On the section states (one reference when given; may be null). */
	PInspectorInfoView (const URect& rect, FAttributes* sectionStates);
	~PInspectorInfoView () override;

	MEvent* getTrack () const { return track.get (); }
	/** The track shown (null: none); the old track's sections are saved and
	 * the new track's view built with its class's sections restored.
	 * Nothing for the shown track. */
	void setTrack (MEvent* value);
	/** The content built again for the same track (its controller told of a
	 * change, or its channel changed). */
	void rebuild ();
	MEventController* getController () const { return controller.get (); }
	/** The inspector's entry in the command manager (borrowed). */
	PInspectorCommandsHandler* getCommandsHandler () const { return commandsHandler; }
	/** The view built for the track (null: none). */
	UView* getContent () const { return getFirstChild (); }
	/** What the inspector says while it shows no track ("No Track
	 * Selected", drawn dimmed at its top); empty while it shows one. */
	String getEmptyText () const;

	/** A copy of the brush fills the background (null: no fill). */
	void setBackgroundBrush (const UBrush* brush);
	/** Replaces the section states (a reference on the new set). */
	void setSectionStates (FAttributes* states);
	FAttributes* getSectionStates () const { return sectionStates; }
	/** The open sections of the shown track into the states, under its
	 * class name. */
	void saveSectionStates ();
	/** The sections of the shown track as its class's states give them
	 * (only the first open the first time a class shows). */
	void restoreSectionStates ();

	/** The sections below the content, in view-tree order. */
	void collectSections (std::vector<UExpandView*>& out) const;
	UExpandView* findSection (const String& name) const;
	static String sectionName (UExpandView* section);
	/** The section alone open (all others closed). */
	void openExclusively (UExpandView* section);

	void updateFrom (CmObject* sender, int32 message) override;
	int32 handleMessage (FMessage* message) override;
	void draw (const URect& area) override;
	bool attached (UView* newParent) override;

	/** Registers the "Inspector View" components of audio tracks
	 * ("AudioInspectorView" of the skin) and of other tracks
	 * ("TrackInspector"); the start-up hook calls it. */
	static bool registerInspectorViews ();

private:
	IPtr<MEvent> track;
	IPtr<MEventController> controller;
	UBrush* backgroundBrush = nullptr;         ///< owned
	FAttributes* sectionStates = nullptr;      ///< one reference
	PInspectorCommandsHandler* commandsHandler = nullptr; ///< owned

	void releaseController ();
	void dropContent ();
	void buildContent ();
	void setSectionsFrom (FAttributes& set, const std::vector<UExpandView*>& sections);
	int32 interpret (const String& name, bool query);
};
