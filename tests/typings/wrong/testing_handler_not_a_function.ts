// expect TS2322: the handler must be a function
import { installPageApi } from '@trellune/page-api/testing';

installPageApi(window, { invoke: 42 });
