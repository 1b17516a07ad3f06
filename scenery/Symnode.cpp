#include "scenery/Symnode.h"

#include "platform/Numbers.h"
#include "scenery/Symdynamic.h"
#include "scenery/Symregistry.h"
#include "scenery/Symscenery.h"
#include "scenery/Symstatements.h"
#include "scenery/Symtrainset.h"

namespace {

template <class T>
SymNode* Make(SymPack* owner) {
  return new T(owner);
}

// The classes of the node kinds, by type id (6 track ... 20 sound); kinds not listed are not read.
struct NodeClass {
  int typeId;
  SymNode* (*make)(SymPack*);
};
constexpr NodeClass kNodeClasses[] = {
    {symtype::Dynamic, Make<SymNodeDynamic>},
};

const SymStatementRegistrar kNode("node", CreateNodeByKind);

}  // namespace

SymItem* CreateNodeByKind(SymPack& owner, SymBuffer& buffer, SymPos& pos, bool inComment) {
  const SymPos start = buffer.TokenStart();
  double maxRange = 0, minRange = 0;
  buffer.ReadDouble(pos, maxRange);
  buffer.ReadDouble(pos, minRange);
  std::string name;
  buffer.NextToken(pos, name);
  const int typeId = buffer.ReadEnum(pos, symwords::NodeKinds) + 5;
  buffer.SetTokenStart(start);
  SymNode* node = nullptr;
  for (const NodeClass& c : kNodeClasses)
    if (c.typeId == typeId) node = c.make(&owner);
  if (!node) return nullptr;
  if (auto* vehicle = dynamic_cast<SymNodeDynamic*>(node); vehicle && owner.TypeId() == symtype::TrainSet)
    vehicle->trainSet = dynamic_cast<SymTrainSet*>(&owner);
  node->SetActive(!inComment);
  node->maxRange = maxRange;
  node->minRange = minRange;
  node->name = std::move(name);
  return node;
}

std::string SymNode::HeadText() const {
  return "node " + plat::FormatFloat("0", maxRange) + ' ' + plat::FormatFloat("0", minRange) + ' ' + name +
         ' ' + std::string(KeywordAt(symwords::NodeKinds, TypeId() - 6)) + ' ';
}

std::string SymNode::ToText() const {
  if (!IsModified() && TypeId() != symtype::Dynamic) return SymItem::ToText();
  return (IsActive() ? "" : "//") + HeadText() + SymItem::ToText();
}

void SymNode::WriteTo(SymStream& out) const {
  if (!IsActive()) return;
  if (IsModified() || TypeId() == symtype::Dynamic) {
    if (ErrorCode() != 0 && comment.find("//$e") == std::string::npos)
      out.Write("//$e error " + std::to_string(ErrorCode()) + "\r\n");
    out.Write(HeadText());
  }
  SymItem::WriteTo(out);
}

void SymNode::Rename(std::string_view newName) {
  name = newName;
  MarkModified();
  if (CurrentScenery && CurrentScenery->HasLists())
    if (SymList* l = CurrentScenery->List(TypeId())) l->Rekey(this, name);
}
