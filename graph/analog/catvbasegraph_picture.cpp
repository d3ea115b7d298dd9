// The optional picture filters of every mode's preview branch: GPU up-scaling, 2D-to-3D
// conversion, 3D output and zoom, each put in front of the renderer only when its switch asks.
#include "graph/analog/catvbasegraph.h"

namespace {

// One insert: a filter that cannot be made, added or connected leaves the chain as it was.
HRESULT InsertPictureFilter(CATVBaseGraph& graph, int row, IPin* upstream, IPin** out) {
  if (!upstream || !out) return E_POINTER;
  IGraphBuilder* builder = graph.GraphBuilder();
  CCorvexaFilters& filters = graph.m_ZelkFilters;
  filters.ReleaseRow(row);
  if (!builder || FAILED(filters.CreateRow(row))) return S_OK;
  ComPtr<IBaseFilter> filter = filters.GetRow(row);
  if (!filter || FAILED(builder->AddFilter(filter.Get(), kMakerFilterRows[row - 1].name))) return S_OK;
  if (row == CCorvexaFilters::kConverter3DRow) filters.SetConverterMode(0);
  ComPtr<IPin> input;
  if (FAILED(CBaseGraph::GetPin(filter.Get(), PINDIR_INPUT, 0, &input)) || !input ||
      builder->ConnectDirect(upstream, input.Get(), nullptr) != S_OK)
    return S_OK;
  return CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, out);
}

}  // namespace

HRESULT CATVBaseGraph::ConnectPictureInserts(ComPtr<IPin>& pin) {
  const struct {
    int row;
    bool wanted;
  } inserts[] = {
      {CCorvexaFilters::kVideoScalingSZRow, m_bVideoScaling && !m_b2dTo3d},
      {CCorvexaFilters::kConverter3DRow, m_b2dTo3d != 0},
      {CCorvexaFilters::kVideoProcessorRow, m_n3dMode != 0},
      {CCorvexaFilters::kZoomingRow, m_bZoomingEnabled && !m_b2dTo3d},
  };
  for (const auto& insert : inserts) {
    if (!insert.wanted) continue;
    ComPtr<IPin> out;
    HRESULT hr = InsertPictureFilter(*this, insert.row, pin.Get(), &out);
    if (FAILED(hr)) return hr;
    if (out) pin = out;
  }
  return S_OK;
}
