// Internal to graph/core/maker: included inside CCorvexaFilters' declaration. It holds the
// declarations of the operations on the recording-chain, decoder, video-processing, 3D,
// network-sender, audio-effect and plug-in filters, which live in their own source files.
