// Where the analysis stood when a stage broke off.
#pragma once

namespace fq {

// The column and row counters of the cell stage in progress, in analysis cells. The cell
// stages keep it current row by row; when a stage fails, RecognizeImage reports it in
// its message. Stages that work on a histogram leave it where the last cell stage left it.
struct TStageCursor {
  int x = 0;
  int y = 0;
};

} // namespace fq
