// The track inspector beside a project editor: shows one track (one
// reference) and keeps its state (which sections are open, their scroll) in
// an attribute set the editor remembers.
//
// It holds the shown track, the state set it stores and takes back, and the
// "Update Inspector View" notice to the track. Main thread only.
#pragma once

#include "core/iptr.h"
#include "ui/views/uview.h"

class FAttributes;
class MEvent;

class PInspectorInfoView : public UView
{
public:
	DECLARE_ABSTRACT_CMCLASS (PInspectorInfoView, UView)

	/** On the editor's state set: its content is copied in. */
	PInspectorInfoView (const URect& rect, FAttributes* state);
	~PInspectorInfoView () override;

	MEvent* getTrack () const { return track.get (); }
	/** The track shown (null: none). */
	void setTrack (MEvent* value);
	/** The view's state into the set (replacing its content). */
	void storeState (FAttributes& state);
	/** The set's content becomes the view's state. */
	void loadState (FAttributes& state);
	FAttributes* getState () const { return state; }

private:
	IPtr<MEvent> track;
	FAttributes* state = nullptr; ///< owned
};
