#include "framework/commands/gcommandeditcontroller.h"

#include "framework/commands/gcommand.h"
#include "framework/commands/gcommandmanager.h"
#include "ui/controls/ustringlist.h"
#include "ui/skins/skinnodes.h"
#include "ui/skins/uskinelement.h"

DEFINE_ABSTRACT_FCLASS (GCommandEditController, &FController::metaClass, 1);

GCommandEditController::GCommandEditController (GCommandManager& manager) : manager (manager) {}

void GCommandEditController::collectKeyCommandLines (const GCommandManager& manager, std::vector<String>& lines)
{
	for (int32 c = 0; c < manager.countCategoryObjects (); c++)
	{
		GCommandCategory* category = manager.getCategory (c);
		if (!category || !manager.hasKeyCommand (category->getName ().text8 (), nullptr))
			continue;
		lines.emplace_back (category->getTitle ().isEmpty () ? category->getName () : category->getTitle ());
		for (int32 i = 0; i < category->countCommands (); i++)
		{
			GCommand* command = category->getCommand (i);
			String keys;
			if (!command ||
			    !manager.getKeyText (category->getName ().text8 (), command->getName ().text8 (), keys))
				continue;
			String line ("  ");
			line.append (command->getTitle ().isEmpty () ? command->getName () : command->getTitle ());
			line.append ("  ");
			line.append (keys);
			lines.push_back (line);
		}
	}
}

CmObject* GCommandEditController::createView (CmObject* element, CmObject* description)
{
	auto* skinElement = dynamic_cast<USkinElement*> (element);
	auto* node = skinElement ? dynamic_cast<FViewNode*> (skinElement->getNode ()) : nullptr;
	if (!node || node->name != "keyCommandList")
		return nullptr;
	int32 edges[4];
	node->getRect (edges);
	auto* list = new UStringList (URect (edges[0], edges[1], edges[2], edges[3]), 0, 0, nullptr);
	std::vector<String> lines;
	collectKeyCommandLines (manager, lines);
	for (const String& line : lines)
		list->addString (line.text16 ());
	list->setSizeMode (UView::kAttachLeft | UView::kAttachTop | UView::kAttachRight | UView::kAttachBottom);
	return list;
}
