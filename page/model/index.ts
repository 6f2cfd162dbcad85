// The measurement model: shared records, units and the geometry and text functions.
export * from './types';
export * from './units';
export * from './measurement';
export * from './geometry';
export * from './path';
export * from './format';
export * from './bytes';
export * from './project';
export * from './keptPicture';
