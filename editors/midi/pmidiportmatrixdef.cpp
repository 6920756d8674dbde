#include "editors/midi/pmidiportmatrixdef.h"

#include "devices/ports/pport.h"
#include "midi/devices/pmididevices.h"
#include "ui/controls/ulabel.h"
#include "ui/views/uview.h"

DEFINE_ABSTRACT_FCLASS (PMidiPortMatrixDef, &PPortSetupDef::metaClass, 0);

PMidiPortMatrixDef::PMidiPortMatrixDef () : PPortSetupDef (systemMidiQuery (PPortQuery::kBothDirections)) {}

std::vector<PPort*> PMidiPortMatrixDef::ports () const
{
	std::vector<PPort*> out;
	for (int32 i = 0; i < countRows (); i++)
		out.push_back (portAt (i));
	return out;
}

bool PMidiPortMatrixDef::showsAsInput (PPort* port) const
{
	// A system MIDI input delivers into the program: an output port here.
	return port && port->isOutput ();
}

ULabel* PMidiPortMatrixDef::noPortsLabel () const
{
	UView* panel = view ? view->getParent () : nullptr;
	if (!panel)
		return nullptr;
	for (UView* child : panel->getChildren ())
		if (auto* label = FCast<ULabel> (child))
			return label;
	return nullptr;
}

void PMidiPortMatrixDef::beginDraw ()
{
	// A port that came or went since the last drawing: the rows follow the
	// registry (the first port of an empty table too), the words of an
	// empty table show only while there is none.
	PPortSetupDef::beginDraw ();
	const bool empty = countRows () == 0;
	if (ULabel* none = noPortsLabel (); none && none->isShown () != empty)
		empty ? none->open () : none->close ();
}
