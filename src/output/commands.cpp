// The output commands' entries in the command table. The manuscript's
// outputOptions allow them: 1 printing, 2 save to file, 3 both, else neither.
#include "output/commands.h"

#include "output/printing.h"

namespace quire {

namespace {

// The value is compared whole, not bit by bit: 6 has the bit of 2 set and still allows no saving.
bool AllowsSaving(const Viewer& v) {
  const uint8_t options = v.manuscript->header.outputOptions;
  return options == 2 || options == 3;
}

bool AllowsPrinting(const Viewer& v) {
  const uint8_t options = v.manuscript->header.outputOptions;
  return options == 1 || options == 3;
}

}  // namespace

// The save entry's lambdas hold save by reference, so it must outlive the returned table. prepare
// clears the name that act proposes, and takeBack discards the file act is still writing.
std::vector<Command> OutputCommands(SaveFileState& save) {
  // A call during a save would drop save.writing, and TakeBackSave could then not find the file.
  save = SaveFileState{};
  return {
      {.name = "send to a file",
       .keys = {{{false, 'T'}}},
       .boxKeys = "T",
       .boxEffect = "send text to a file",
       .allowed = AllowsSaving,
       .act = [&save](Viewer& v) { SendToFile(v, save); },
       .hint = {HintSlot::output, 2, "<T>o file,"},
       .prepare = [&save](Viewer&) { save.outputFileName.clear(); },
       .takeBack = [&save] { TakeBackSave(save); }},
      {.name = "send to a printer",
       .keys = {{{false, 'P'}}},
       .boxKeys = "P",
       .boxEffect = "send text to a printer",
       .allowed = AllowsPrinting,
       .act = SendToPrinter,
       .hint = {HintSlot::output, 1, "<P>rint, "}},
  };
}

}  // namespace quire
